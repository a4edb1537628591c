#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Keeps the per-user key of ProtectedData (remembered passwords, sign.ini
// passwords) in a temporary configuration folder while the object lives, so a
// test never reads or makes the key of the user running it. XDG_CONFIG_HOME
// points there too, for code that starts the console as a child process.
//
//     TestSecretKey key;
//     saveSignConfig(...);                     // protected with the test's key
//     key.useOtherKey();                       // as if another user read the file
class TestSecretKey
{
public:
    TestSecretKey();
    ~TestSecretKey();
    TestSecretKey(const TestSecretKey&) = delete;
    TestSecretKey& operator=(const TestSecretKey&) = delete;

    // The configuration folder (XDG_CONFIG_HOME) and the key file in it.
    QString configHome() const { return m_dir.path(); }
    QString keyFilePath() const;
    // Switches to a key file of its own in another folder (made on first use).
    void useOtherKey();

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
    bool m_hadConfigHome = false;
    int m_switches = 0;
};
