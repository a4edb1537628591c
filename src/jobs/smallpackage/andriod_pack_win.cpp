/*
 * Fills in what the shared upload page leaves open for Android small packages: the save request,
 * the state a saved row gets, and what the user is told about a row. init() hands the base page
 * the state names, the script address and the poll interval. Messages come in through refused()
 * and reported(), which keep them on their row. viewRow() later picks its action by the row's
 * state and shows the kept message again, and for failed states an OK leads to the log folder.
 */
#include "jobs/smallpackage/andriod_pack_win.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/msg_box_widget.h"
#include "jobs/TrialScript.h"
#include "jobs/get_state.h"

#include <QDir>
#include <QMessageBox>

namespace {

QString supportText(const QString& what)
{
    // The text promises that OK opens the log folder, so a box that uses it has to pass its answer
    // to showLogFolderOnOk().
    return what + QStringLiteral("，请点击当前页面的确定按钮后把随后进入的目录下的最新日志发给Movane技术支持");
}

} // namespace

andriod_pack_win::andriod_pack_win(int chid, my_model* model, QVector<item_data>* rows, QWidget* parent)
    : JobUploadPage(chid, model, rows, parent)
{
    buildPage(QStringLiteral("您的位置：制作小包 » <font color='#16A5FD'>安卓分包</font>"));
}

void andriod_pack_win::init()
{
    startWork(stateMap(), g_urlSdkTrial, QStringLiteral("制作记录"), kPollIntervalMs, true);
}

QMap<QString, int> andriod_pack_win::stateMap()
{
    // The keys are matched with case, so "downError" has to keep its capital E.
    return {{QStringLiteral("making"), jobstate::Making},         {QStringLiteral("maked"), jobstate::Made},
            {QStringLiteral("make_error"), jobstate::MakingFailed}, {QStringLiteral("downing"), jobstate::Downloading},
            {QStringLiteral("downed"), jobstate::Downloaded},       {QStringLiteral("downError"), jobstate::DownloadFailed},
            {QStringLiteral("timeout"), jobstate::QueryTimedOut}};
}

QString andriod_pack_win::logFolder()
{
    // Built from the process's working directory, not the program's own folder, so a change of
    // working directory moves it.
    return QDir::currentPath() + QStringLiteral("/SystemLog/network_log/");
}

JobRequest andriod_pack_win::saveRequest(const QString& fid) const
{
    return TrialScript::saveTrial(chidText(), fid);
}

QString andriod_pack_win::saveUrl() const
{
    return g_urlSdkTrial;
}

int andriod_pack_win::savedState() const
{
    // The same code that "making" maps to in stateMap(), so a first poll answer of "making" leaves
    // the row's state as it is.
    return jobstate::Making;
}

void andriod_pack_win::refused(int row, const QString& msg)
{
    // Kept on the row before the box is shown, so that viewRow() can repeat the reason after the
    // box is gone.
    keepRowMessage(row, msg);
    // From the upload's end: the queue goes on while the box is open.
    failureBox().show(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
}

void andriod_pack_win::reported(int row, int state, const QString& msg)
{
    // An empty message does not overwrite the kept one, so an earlier reason survives a state
    // change that brings no text.
    if (!msg.isEmpty())
        keepRowMessage(row, msg);
    tellEndedRow(state, msg);
}

void andriod_pack_win::viewRow(int row)
{
    const int state = rowState(row);
    switch (state) {
    case jobstate::UploadFailed: {
        const QString kept = rowMessage(row);
        // The note tells what became of the file; choosing it again is all it takes.
        if (fileRefused(row)) {
            msg_box_information(kept, QMessageBox::Ok, 500, 300);
            return;
        }
        // The kept reason goes first, followed by a blank line. Without one the box holds only the
        // support text and does not begin with empty lines.
        showLogFolderOnOk(msg_box_information(
            (kept.isEmpty() ? QString() : kept + QStringLiteral("\n\n")) + supportText(QStringLiteral("您当前上传失败")),
            QMessageBox::Ok, 500, 300));
        return;
    }
    case jobstate::Made:
    case jobstate::Downloading:
        msg_box_information(QStringLiteral("当前小包制作完成，您可以等待小包自动下载完后获取小包，或者是在制作记录里手动下载当前制作的"
                                           "小包，下载小包后缀是.obb可直接手动改成.apk使用。"),
                            QMessageBox::Ok, 500, 300);
        return;
    case jobstate::MakingFailed: {
        const QString note = rowMessage(row);
        showLogFolderOnOk(msg_box_information(
            (note.isEmpty() ? QString() : note + QStringLiteral("\n\n")) + supportText(QStringLiteral("您当前制作失败")),
            QMessageBox::Ok, 500, 300));
        return;
    }
    case jobstate::Downloaded: {
        // The result is located from the package's own path: for app.apk it is download_app.apk in
        // the same folder. Only a missing file gets a box here; other outcomes end silently.
        const QString result = get_state::resultPath(rows().at(row).filePath);
        if (revealInFileManager(result) == LocalFileOutcome::Missing)
            msg_box_information(QStringLiteral("找不到下载的小包 %1，它可能已被移动或删除。").arg(QDir::toNativeSeparators(result)),
                                QMessageBox::Ok, 500, 300);
        return;
    }
    case jobstate::DownloadFailed: {
        // What the download's end said (the file, the server's answer, where
        // a checked result was kept) comes first.
        const QString note = rowMessage(row);
        showLogFolderOnOk(msg_box_information(
            (note.isEmpty() ? QString() : note + QStringLiteral("\n\n")) + supportText(QStringLiteral("您当前下载失败")),
            QMessageBox::Ok, 500, 300));
        return;
    }
    case jobstate::QueryTimedOut:
        msg_box_information(rowMessage(row).isEmpty() ? QStringLiteral("请耐心等待") : rowMessage(row), QMessageBox::Ok, 500,
                            300);
        return;
    default:
        // States without a case of their own, such as Making, only ask for patience.
        msg_box_information(QStringLiteral("请耐心等待"), QMessageBox::Ok, 500, 300);
        return;
    }
}

void andriod_pack_win::showLogFolderOnOk(int answer)
{
    // The box asks for the log; a box ended without its OK (the console
    // ending meanwhile) opens nothing on the user's desktop.
    if (answer != QMessageBox::Ok)
        return;
    // The folder is created first, so there is something to open even if no log has been written
    // yet. mkpath() does no harm when it already exists.
    const QString folder = logFolder();
    QDir().mkpath(folder);
    openLocalFile(folder);
}
