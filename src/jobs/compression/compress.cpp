#include "jobs/compression/compress.h"

#include "foundation/widgets/JobState.h"
#include "foundation/widgets/msg_box_widget.h"
#include "jobs/CompressScript.h"

#include <QMessageBox>

compress::compress(QMap<QString, QString> config, int chid, my_model* model, QVector<item_data>* rows,
                   QWidget* parent)
    : JobUploadPage(chid, model, rows, parent)
    , m_config(std::move(config))
{
    buildPage(m_config.value(QStringLiteral("Title")));
}

void compress::init(int type)
{
    m_type = type;
    startWork(stateMap(), scriptUrl(), QStringLiteral("压缩记录"), kPollIntervalMs, false);
}

QMap<QString, int> compress::stateMap()
{
    // A job whose state cannot be learnt is given up (21), never uploaded again.
    return {{QStringLiteral("making"), jobstate::Compressing},
            {QStringLiteral("maked"), jobstate::Compressed},
            {QStringLiteral("make_error"), jobstate::CompressionFailed},
            {QStringLiteral("downing"), jobstate::Downloading},
            {QStringLiteral("downed"), jobstate::Downloaded},
            {QStringLiteral("timeout"), jobstate::QueryTimedOut}};
}

JobRequest compress::saveRequest(const QString& fid) const
{
    return CompressScript::save(chidText(), fid, m_config.value(QStringLiteral("Action")));
}

int compress::savedState() const
{
    return jobstate::Compressing;
}

void compress::refused(int row, const QString& msg)
{
    if (!msg.isEmpty())
        keepRowMessage(row, msg);
}

void compress::checkAnswered()
{
    if (!pollTimer()->isActive())
        pollTimer()->start();
}

void compress::reported(int row, int state, const QString& msg)
{
    keepRowMessage(row, msg);
    // A row given up or whose result did not come says so: nothing else on
    // this page would tell the user.
    tellEndedRow(state, msg);
}

void compress::viewRow(int row)
{
    switch (rowState(row)) {
    case jobstate::UploadFailed:
    case jobstate::CompressionFailed:
    case jobstate::QueryTimedOut:
        msg_box_information(rowMessage(row), QMessageBox::Ok, 500, 300);
        return;
    case jobstate::DownloadFailed:
        // What the download's end said (the file, the server's answer, where
        // a checked result was kept) beats a guess at the network.
        msg_box_information(rowMessage(row).isEmpty()
                                ? QStringLiteral("请检查网络是否正常, 或查看系统log(System_Log)\n 也可在压缩记录列表下载")
                                : rowMessage(row),
                            QMessageBox::Ok, 500, 300);
        return;
    default:
        msg_box_information(QStringLiteral("上传失败状态下查看"), QMessageBox::Ok, 500, 300);
        return;
    }
}
