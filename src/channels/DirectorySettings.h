#pragma once

#include <QString>

#include <functional>

// The account's update directories as the channel list's toolbar deals with
// them: "设置指定目录" loads them ("dirsetting") into the update-directory
// dialog, and before a new channel on the alternate server set the service
// is asked whether they are set ("get_dir_patchv3"), the dialog opening
// until they are, six times at most.
class DirectorySettings
{
public:
    static constexpr int kMaxDialogs = 6;

    enum class State {
        Set,      // directories set, or the account uses the PATCH_V3 mode
        NotSet,
        Unknown,  // the question failed; its error was shown
    };

    // "get_dir_patchv3" for the main channel `chid`: Set when data."is_dir"
    // or data."is_patch_v3" is true. A failure is shown (Unknown).
    static State ask(const QString& chid);
    // Loads the directories and runs the update-directory dialog (full
    // layout); true when the dialog stored them. A failed load is shown.
    static bool edit(const QString& chid);

    // Before the add-channel form: asks, and while the directories are not
    // set opens the dialog and asks again, at most kMaxDialogs dialogs; the
    // form opens after the last one without a further question. False (no
    // form) when a question failed or a dialog was closed without storing.
    static bool prepareNewChannel(const std::function<State()>& askState, const std::function<bool()>& openDialog,
                                  int* dialogsShown = nullptr);
    static bool prepareNewChannel(const QString& chid, int* dialogsShown = nullptr);
};
