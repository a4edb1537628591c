// Plays the operator on the version upload dialog, as the console runs it:
// chooses the APK, lets the dialog check it (zip tester and probe) and upload
// it in pieces, presses "确定" and waits for the "updatechannel" reply. Prints
// one JSON line with the times and what the process (with the tools it ran)
// read and used:
//
//   release_bench --apk PATH --base STAND_IN_URL --key PUBLIC_KEY_PEM --chid CHID
//
// Run it in a working folder whose data/CheckApk holds the tools (bench/release).

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "versions/UpdateVer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// Takes the first number after the key on the line that starts with it: for "VmHWM:" a line
// "VmHWM:   5120 kB" is cut to "5120 kB", split at the space and read as 5120. The key needs its
// colon, or the digits are not at the front. An unreadable file or an absent key gives -1.
qint64 procField(const char* file, const QByteArray& key)
{
    QFile proc(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : proc.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Answers the dialogs the road opens: the file dialog with the APK, every
// message box with its "确定" (noting its texts and when it came).
class Operator : public QObject
{
public:
    // The clock is held by reference because it is still unstarted here; the text field's handler
    // in main() starts it later, and the times of the boxes count from that moment.
    Operator(const QString& apk, QElapsedTimer& clock)
        : m_apk(apk)
        , m_clock(clock)
    {
    }

    QStringList boxes;
    double lastBoxSeconds = -1;

protected:
    // Installed on the application, so it sees the events of every object in the GUI thread. It
    // returns false on every path: it only watches, and the windows still get their Show events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The dialog under test is a window too; without this test it would be taken for a message
        // box and closed as soon as it appeared.
        if (!widget->isWindow() || widget->inherits("UpdateVer"))
            return false;
        if (auto* files = qobject_cast<QFileDialog*>(widget)) {
            // Show arrives before the file dialog's own event loop runs, so the answer waits for
            // the next turn. With the dialog as context, the call is dropped if the dialog is gone
            // by then. accept() is protected in QFileDialog, hence the call by name.
            QTimer::singleShot(0, files, [this, files] {
                files->selectFile(m_apk);
                QMetaObject::invokeMethod(files, "accept");
            });
            return false;
        }
        if (!widget->inherits("QDialog") && !widget->inherits("Widget"))
            return false;
        // Every box overwrites this, so the last one's time remains. It is -1 for a box that comes
        // before a file was chosen.
        lastBoxSeconds = m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : -1;
        QString text;
        for (QLabel* label : widget->findChildren<QLabel*>())
            text += label->text();
        boxes << text;
        QTimer::singleShot(0, widget, [widget] {
            for (QPushButton* button : widget->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("确定") && button->isVisible()) {
                    button->click();
                    // Stops at the first match, since the click may already have closed the box. A
                    // box with no visible "确定" is closed below, so that it cannot hold up the run.
                    return;
                }
            }
            widget->close();
        });
        return false;
    }

private:
    QString m_apk;
    QElapsedTimer& m_clock;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("apk"), QStringLiteral("APK to release"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("base"), QStringLiteral("stand-in address"), QStringLiteral("url")});
    parser.addOption({QStringLiteral("key"), QStringLiteral("account public key (PEM)"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("chid"), QStringLiteral("main channel id"), QStringLiteral("id")});
    parser.process(app);
    for (const char* option : {"apk", "base", "key", "chid"}) {
        if (!parser.isSet(QLatin1String(option))) {
            std::fprintf(stderr, "usage: release_bench --apk PATH --base URL --key PEM --chid CHID\n");
            // Status 2 means wrong usage, apart from 1, which means that the run ended without a
            // release.
            return 2;
        }
    }
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const QString base = parser.value(QStringLiteral("base"));
    const QString chid = parser.value(QStringLiteral("chid"));
    g_pubkeyPath = parser.value(QStringLiteral("key"));
    g_urlUploadFile = base + QStringLiteral("/uploadfile.php");
    g_urlMvota = base + QStringLiteral("/mvota.php");
    setLoginValue(QStringLiteral("main_chid"), chid);

    // Taken before the dialog exists; the "rchar" result is the growth from here, without the
    // start-up of Qt.
    const qint64 readBefore = procField("io", "rchar:");
    QElapsedTimer clock;
    Operator player(parser.value(QStringLiteral("apk")), clock);
    app.installEventFilter(&player);

    // -1 stays in the result for a stage that was never seen.
    double checkSeconds = -1;
    double uploadedSeconds = -1;
    {
        UpdateVer dialog(0, {}, {}, false, nullptr);
        dialog.setAccountInfo(QStringLiteral("bench"), QString(), QString());
        dialog.setChannelInfo(QStringLiteral("bench"), QStringLiteral("bench"), QString(), chid.toInt(), 1, 0,
                              QStringLiteral("1"), 0);
        // The three widgets are found by object name, so a renamed widget in the dialog has to be
        // renamed here too.
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_apkname"));
        auto* state = dialog.findChild<QLabel*>(QStringLiteral("label_state"));
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_save"));
        // The clock starts when the file is chosen.
        QObject::connect(path, &QLineEdit::textChanged, [&clock](const QString& text) {
            // Starts once only: later changes of the field leave the running clock alone.
            if (!text.isEmpty() && !clock.isValid())
                clock.start();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString text = state->text();
            if (checkSeconds < 0 && text.startsWith(QStringLiteral("APK包正在上传中")))
                checkSeconds = clock.nsecsElapsed() / 1e9;
            // The save button becoming enabled is taken as the end of the upload. The time is
            // written before the click, so ticks that come while the click is still being handled
            // do not press again.
            if (uploadedSeconds < 0 && save->isEnabled()) {
                uploadedSeconds = clock.nsecsElapsed() / 1e9;
                save->click();
            }
        });
        // The stages are polled every 2 ms, so their times can be late by about that much.
        watch.start(2);
        // Fires once exec() runs its loop; the file dialog that this click opens is then answered
        // by the event filter.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QPushButton*>(QStringLiteral("pushButton_file"))->click();
        });
        dialog.exec();
        watch.stop();
    }

    QJsonObject result;
    result.insert(QStringLiteral("seconds"), player.lastBoxSeconds);
    result.insert(QStringLiteral("check_seconds"), checkSeconds);
    result.insert(QStringLiteral("uploaded_seconds"), uploadedSeconds);
    result.insert(QStringLiteral("boxes"), QJsonArray::fromStringList(player.boxes));
    // Only the last box decides: an earlier success text followed by another box does not count as
    // released.
    const bool released = !player.boxes.isEmpty() && player.boxes.last().contains(QStringLiteral("版本更新完成"));
    result.insert(QStringLiteral("released"), released);
    result.insert(QStringLiteral("rchar"), double(procField("io", "rchar:") - readBefore));
    result.insert(QStringLiteral("peak_rss_kb"), double(procField("status", "VmHWM:")));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return released ? 0 : 1;
}
