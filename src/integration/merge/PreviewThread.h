#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

// Builds the preview package of the update dialog: the preview builder
// (data/demo/preview_demo) turns an overlay's drawable folder into
// data/demo/install_demo.apk, and jarsigner of data/tools/jre signs it with
// the channel's keystore (sign.ini) into data/demo/signed_install_demo.apk.
//
// Both packages of an earlier run are removed first, so that the result is
// true only when this run made both. The passwords reach jarsigner through
// its environment (-storepass:env, -keypass:env), never its command line.
// One run at a time in the whole console: running() tells whether one is
// under way.
class PreviewThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kBuilderTimeoutMs = 120000;

    PreviewThread(const QString& drawableDir, int chid, QObject* parent = nullptr);
    ~PreviewThread() override;

    // A run is under way.
    static bool running();
    // Starts the run unless another one is under way (then false, and
    // nothing starts).
    bool startExclusive();

    QString m_drawable_dir;
    int m_chid = 0;

    // <cwd>/data/demo/... and <cwd>/data/tools/jre/bin/jarsigner.
    static QString builderPath();
    static QString unsignedPath();
    static QString signedPath();
    static QString jarsignerPath();
    // The names of the environment variables that carry the two passwords.
    static const char* const kStorePassVariable;
    static const char* const kKeyPassVariable;
    // jarsigner's 14 arguments.
    static QStringList jarsignerArguments(const QString& keystore, const QString& alias);
    // jarsigner's environment: `base` with JAVA_HOME, CLASSPATH, PATH (only
    // when `base` has one) and the two passwords.
    static QProcessEnvironment jarsignerEnvironment(const QProcessEnvironment& base, const QString& storePass,
                                                    const QString& keyPass);

signals:
    void resultReady(bool result);

protected:
    void run() override;

private:
    bool signPreview();
    bool m_claimed = false;   // this thread holds the one run
};
