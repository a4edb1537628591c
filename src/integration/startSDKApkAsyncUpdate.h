#pragma once

// The SDK package check made once when the main window has built its pages:
// asks the tool script ("customsdk", tag "Down_Sdk") whether there is an SDK
// package other than the one last downloaded for the account in the login
// value "main_chid", and when there is, fetches it in the background
// (AsynDownLoad on the global thread pool). Shows nothing but a failed
// request.
void startSDKApkAsyncUpdate();
