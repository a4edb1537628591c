/*
 * Asks the service whether a channel's update directories are set, and loads them into a
 * Content_Update dialog. The looping prepareNewChannel alternates these two steps through
 * callbacks, so its control flow depends on neither network nor widgets; the chid overload binds
 * the callbacks to ask and edit. Failed requests show their own error box, so callers only act on
 * the result.
 */
#include "channels/DirectorySettings.h"

#include "channels/Content_Update.h"
#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QMessageBox>

DirectorySettings::State DirectorySettings::ask(const QString& chid)
{
    const ServiceReply reply(Http::Post(g_urlMvota,
                                        {{QStringLiteral("action"), QStringLiteral("get_dir_patchv3")},
                                         {QStringLiteral("chid"), chid}},
                                        QStringLiteral("GetDirAndPatchv3"), false),
                             QStringLiteral("GetDirAndPatchv3"));
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return State::Unknown;
    }
    const QJsonObject data = reply.dataObject();
    const bool set = data.value(QLatin1String("is_dir")).toBool() || data.value(QLatin1String("is_patch_v3")).toBool();
    return set ? State::Set : State::NotSet;
}

bool DirectorySettings::edit(const QString& chid)
{
    const ServiceReply reply(Http::Post(g_urlMvota,
                                        {{QStringLiteral("action"), QStringLiteral("dirsetting")},
                                         {QStringLiteral("chid"), chid}},
                                        QStringLiteral("DirSetting"), false),
                             QStringLiteral("DirSetting"));
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    const QJsonObject data = reply.dataObject();
    // Lets strings and numbers through; a missing key, null, bool, array or object becomes an
    // empty string.
    const auto text = [&](const char* key) {
        const QJsonValue value = data.value(QLatin1String(key));
        return value.isString() || value.isDouble() ? jsonValueToString(value) : QString();
    };
    Content_Update dialog({{QStringLiteral("chid"), chid},
                           {QStringLiteral("adir"), text("adir")},
                           {QStringLiteral("settable"), text("settable")},
                           {QStringLiteral("skipdir"), text("skipdir")}});
    return dialog.exec() == QDialog::Accepted;
}

bool DirectorySettings::prepareNewChannel(const std::function<State()>& askState,
                                          const std::function<bool()>& openDialog, int* dialogsShown)
{
    int dialogs = 0;
    // Each exit goes through here, so the count is written on failure as well, and dialogsShown
    // may be null.
    const auto report = [&](bool result) {
        if (dialogsShown)
            *dialogsShown = dialogs;
        return result;
    };
    while (dialogs < kMaxDialogs) {
        switch (askState()) {
        case State::Set:
            return report(true);
        case State::Unknown:
            return report(false);
        case State::NotSet:
            break;
        }
        // Counted before opening, so a dialog closed without storing is included: rejecting the
        // first one reports 1.
        ++dialogs;
        if (!openDialog())
            return report(false);
    }
    // Reached once the last permitted dialog has stored its lists.
    return report(true);
}

bool DirectorySettings::prepareNewChannel(const QString& chid, int* dialogsShown)
{
    return prepareNewChannel([chid] { return ask(chid); }, [chid] { return edit(chid); }, dialogsShown);
}
