#pragma once

#include <QString>

class lingk_item_data;

// The rules of the linkage page, which chains small package (分包, step 1),
// hardening (加固, step 2) and hot update (热更, step 3) on many packages:
// the row states, which script a row's chain starts at and what travels with
// it, which states end a chain, what a click on a step's box does and what a
// single-row pass does with an armed row. No widgets; the page applies them.
//
// A row's function string lists its ticked steps in the order 分包, 加固, 热更,
// each followed by "+" ("1+3+"). The option is what the service runs after
// the first step, in the job scripts' words: "1" hardening, "2" hot update,
// "1+2" both.
class LinkageSteps
{
public:
    enum State {
        Waiting = 0,       // 等待上传
        Forbidden = 1,     // 禁止上传
        Uploading = 2,     // 上传中
        Uploaded = 3,      // 上传完成
        UploadFailed = 4,  // 上传失败
        Fastening = 5,     // 加固中
        Fastened = 6,      // 加固完成
        FastenFailed = 7,  // 加固失败
        Splitting = 8,     // 分包中
        Split = 9,         // 分包完成
        SplitFailed = 10,  // 分包失败
        HotDone = 11,      // 热更完成
        HotFailed = 12,    // 热更失败
        HotRunning = 13,   // 热更中
        ChainFailed = 15,  // 联动失败
        Merged = 16,       // 合并完成
    };

    static const QString kOrderText;       // "联动执行顺序:1>分包 2>加固 3>热更"
    static const QString kFixedText;       // "设置后不能再次修改"
    static const QString kNotYetText;      // "请在当前功能作完后，进行设置"

    static QString functionString(bool subpack, bool fasten, bool mhot);
    static QString functionString(const lingk_item_data& row);

    // What a chain of `functions` ("1+3+" or "1+3") starts with. Invalid for
    // an empty or unknown string.
    struct FirstStep {
        QString action;   // "saveTrial", "saveFasten", "batchUpload"
        QString part;     // upload part code: "1", "2", "3"
        QString option;   // steps left: "", "1", "2", "1+2"
        bool isValid() const { return !action.isEmpty(); }
    };
    static FirstStep firstStep(const QString& functions);

    // Starts `row` with `functions`: its action, part and option, done 0, and
    // the string as its started functions.
    static void start(lingk_item_data& row, const QString& functions);
    // The service follows the row's chain no more (its start never arrived,
    // or its record was deleted): the row forgets that it was started (and
    // a result that did not come) and waits, with its ticks, to be started again.
    static void release(lingk_item_data& row);

    // What a row in `state` says after its state when the download of the
    // result of `step` ("分包", "加固"; empty when not known) failed:
    // "下载失败" while the row stands at that step's end, else with the step
    // named ("分包下载失败"), so that a later step's state does not read as
    // if its own result had failed.
    static QString downloadFailedText(int state, const QString& step);

    // The records page that lists the jobs of chains starting with `action`,
    // where the user finds a result the page could not download: 加固记录 for
    // those of the hardening script, 制作记录 for the small-package script's.
    static QString recordsPage(const QString& action);

    // True when a row of this first step and option has ended its chain in `state`.
    static bool isFinal(const QString& action, const QString& option, int state);
    // True when the poller asks for the row's job state.
    static bool isPolled(const lingk_item_data& row);
    // True when a row in `state` may be deleted: nothing is under way for it.
    // Other rows do not matter; everything that arrives later names its row by id.
    static bool allowsDelete(int state);
    // True for the failure states whose 详情 shows the row's message.
    static bool isFailure(int state);
    // The row failed without a job of the service on its package (its
    // pre-check refused it, its file could not be read, its upload failed or
    // was refused, the service refused the chain ordered on it): it keeps
    // the file's content queued no longer (QueuedFiles), so the same file
    // chosen again is a new row. A row whose chain the service runs keeps
    // it: a further try of its jobs starts from the records pages.
    static bool freedItsFile(const lingk_item_data& row);

    // A click on the box of step `column` (link_mymodel's 分包, 加固 or 热更 column).
    struct BoxClick {
        enum Kind { Toggle, Message, Nothing } kind = Nothing;
        QString text;
    };
    static BoxClick boxClick(int column, const lingk_item_data& row);

    // What a single-row pass does with an armed row in `state` whose function
    // string has become `functions`.
    enum class PassStep { PreCheck, Continuation, Nothing, WrongOrder };
    static PassStep passStep(int state, const QString& functions);

    // The row's state after its continuation with `option` was accepted;
    // `ends` tells whether the chain has ended with it.
    static int continuedState(const QString& option, int state, bool* ends);
    // The state after the continuation was refused (the chain ends).
    static int continuationRefusedState(const QString& option);
};
