#include "shell/tool_update.h"

#include "foundation/Helpers.h"
#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/FileTransfer.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/msg_box_widget.h"
#include "shell/DownLoad.h"
#include "shell/ToolInstaller.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>

const QString tool_update::kToolMd5Key = QStringLiteral("tool_update_md5");
const QString tool_update::kScriptMd5Key = QStringLiteral("script_update_md5");

namespace {

void logText(const QString& text)
{
    qDebug().noquote() << QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

tool_update::tool_update(QObject* parent)
    : QObject(parent)
    , m_workDir(QDir::currentPath())
    , m_toolsDir(m_workDir + g_toolsDir)
    , m_downloadTimeoutMs(DownLoad::kTimeoutMs)
{
}

void tool_update::check()
{
    m_iniPath = m_toolsDir + QStringLiteral("tool_update.ini");
    ensureDirExists(m_toolsDir);
    const QMap<QString, QString> state = readIniValues(m_iniPath, {kToolMd5Key, kScriptMd5Key});

    QJsonObject request;
    request.insert(QStringLiteral("action"), QStringLiteral("wexlorupdate"));
    request.insert(QStringLiteral("wexlor_md5"), state.value(kToolMd5Key));
    request.insert(QStringLiteral("script_md5"), state.value(kScriptMd5Key));
    request.insert(QStringLiteral("pc_ver"), QStringLiteral("215"));
    request.insert(QStringLiteral("plat"), platform::isDarwin() ? QStringLiteral("0") : QStringLiteral("1"));

    const QString tag = QStringLiteral("Tool_Update");
    const ServiceReply reply(Http::PostBytes(g_urlMvtool, http::formBody(http::selfUpdateForm(request)), tag), tag);

    if (reply.isTransportFailure()) {
        // Given up because the console is ending: nothing to tell.
        if (!reply.isCancelled())
            msg_box_error(reply.message(), QMessageBox::Ok, kBoxWidth, kBoxHeight);
        exitFlag = true;
        return;
    }
    if (reply.isSuccess()) {
        m_archivePath = m_workDir + QStringLiteral("/data/tools/toolupdate.zip");
        m_offer = ToolUpdateOffer::fromData(reply.data());
        if (!m_offer.chosenUrl.isEmpty() && !FileTransfer::isWebAddress(m_offer.chosenUrl)) {
            // Only web addresses are downloaded or handed to the browser.
            msg_box_error(QStringLiteral("服务器给出的下载地址不是 http 或 https 地址，已忽略：\n%1").arg(m_offer.chosenUrl),
                          QMessageBox::Ok, kBoxWidth, kBoxHeight);
            m_offer.chosenUrl.clear();
        }
        return;
    }
    if (reply.code() == QLatin1String("10"))
        return; // nothing is new
    // A refusal or an unreadable reply only informs; the login follows.
    msg_box_error(reply.message(), QMessageBox::Ok, kBoxWidth, kBoxHeight);
}

void tool_update::apply()
{
    if (m_offer.chosenUrl.isEmpty())
        return;
    if (QFileInfo::exists(m_archivePath))
        QFile::remove(m_archivePath);

    if (m_offer.kind == ToolUpdateOffer::ToolsArchive) {
        DownLoad dialog(m_offer.chosenUrl, m_archivePath, nullptr);
        dialog.setTimeoutMs(m_downloadTimeoutMs);
        if (dialog.exec() != QDialog::Accepted) {
            msg_box_information(QStringLiteral("工具还未修复完成, 强制关闭会影响工具使用"), QMessageBox::Ok, kBoxWidth,
                                kBoxHeight);
        } else if (dialog.downloadFailed()) {
            msg_box_error(QStringLiteral("工具脚本下载失败，本次没有更新：\n%1").arg(dialog.errorString()),
                          QMessageBox::Ok, kBoxWidth, kBoxHeight);
        }
    } else {
        const QString text = QStringLiteral("发现新版本,点击确认,下载安装包！\n下载地址:%1").arg(m_offer.chosenUrl);
        if (m_offer.flag == 0) {
            // Forced: the console ends however the box is closed. Only a box
            // the user closed opens the page: one that Ctrl-C, TERM or a
            // closed terminal ended was never seen, and the browser would
            // outlive the run.
            exitFlag = true;
            if (!msg_box_acknowledged(text, kBoxWidth, kBoxHeight))
                return;
            openChosenUrl();
        } else if (msg_box_confirm(text, kBoxWidth, kBoxHeight)) {
            exitFlag = true;
            openChosenUrl();
        }
    }

    if (QFileInfo::exists(m_archivePath)) {
        quint32 block = kFileMd5BlockSize;
        const QString md5 = getFileMd5(m_archivePath, block);
        if (m_offer.scriptMd5.isEmpty() || md5.isEmpty() || md5.compare(m_offer.scriptMd5, Qt::CaseInsensitive) != 0) {
            // A truncated or altered archive: nothing of it is installed, and
            // the ini keeps its values so that the next start offers it again.
            logText(QStringLiteral("tool update: archive MD5 %1, announced %2; not installed").arg(md5, m_offer.scriptMd5));
            QFile::remove(m_archivePath);
            msg_box_error(QStringLiteral("下载的工具脚本校验失败（MD5 不符），本次没有安装。"), QMessageBox::Ok, kBoxWidth,
                          kBoxHeight);
            return;
        }
        QString problem;
        if (!installArchive(&problem)) {
            msg_box_error(QStringLiteral("工具脚本安装失败，原有工具保持不变：\n%1").arg(problem), QMessageBox::Ok,
                          kBoxWidth, kBoxHeight);
            return;
        }
        // Written last: a failed installation is offered again next time.
        writeIniValues(m_iniPath, {{kToolMd5Key, QStringLiteral("0")}, {kScriptMd5Key, m_offer.scriptMd5}});
    } else if (exitFlag) {
        writeIniValues(m_iniPath, {{kToolMd5Key, QStringLiteral("0")}, {kScriptMd5Key, QStringLiteral("0")}});
    }
}

bool tool_update::installArchive(QString* problem)
{
    ToolInstaller installer(m_workDir);
    return installer.install(m_archivePath, problem);
}

bool tool_update::replaceTool(const QString& source, const QString& target)
{
    return ToolInstaller::replaceTool(source, target);
}

void tool_update::openChosenUrl()
{
    // A desktop without a browser gives the address to the user to copy.
    if (!openWebAddress(m_offer.chosenUrl))
        logText(QStringLiteral("tool update: the browser did not open %1").arg(m_offer.chosenUrl));
}
