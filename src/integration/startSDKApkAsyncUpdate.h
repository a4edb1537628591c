#pragma once

// The SDK package check made once when the main window has built its pages:
// asks the tool script ("customsdk", tag "Down_Sdk") whether there is an SDK
// package other than the one last downloaded for the account in the login
// value "main_chid". Its outcome goes to the log only; the window is not held
// up by it beyond the blocking question. The download of a newer package
// (a task on the global thread pool) comes with the SDK integration.
void startSDKApkAsyncUpdate();
