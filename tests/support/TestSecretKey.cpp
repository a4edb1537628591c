/*
 * Points both the key file of ProtectedData and XDG_CONFIG_HOME at a temporary folder, and puts
 * the variable back at the end.
 */
#include "support/TestSecretKey.h"

#include "foundation/secrets/ProtectedData.h"

#include <QtGlobal>

TestSecretKey::TestSecretKey()
{
    // Kept apart from the value, since qgetenv() returns an empty array for an unset variable as
    // well as for an empty one.
    m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previousConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    ProtectedData::setKeyFileForTesting(keyFilePath());
}

TestSecretKey::~TestSecretKey()
{
    ProtectedData::setKeyFileForTesting(QString());
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TestSecretKey::keyFilePath() const
{
    return m_dir.path() + QStringLiteral("/movane-console/secret.key");
}

void TestSecretKey::useOtherKey()
{
    ++m_switches;
    ProtectedData::setKeyFileForTesting(m_dir.path() + QStringLiteral("/other-%1/secret.key").arg(m_switches));
}
