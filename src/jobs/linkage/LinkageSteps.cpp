/*
 * Holds the rules of a linkage chain: which step comes first, which states end it, and what a
 * click or a new pass may do. The ticked boxes become a string such as "1+2+", which firstStep()
 * turns into the action, part and option that start() stores in the row. isFinal(), passStep() and
 * continuedState() then judge the row's progress from those values and its state. Only start() and
 * release() change a row; the other methods just answer questions.
 */
#include "jobs/linkage/LinkageSteps.h"

#include "jobs/linkage/lingk_item_data.h"
#include "jobs/linkage/link_mymodel.h"

#include <QStringList>

const QString LinkageSteps::kOrderText = QStringLiteral("联动执行顺序:1>分包 2>加固 3>热更");
const QString LinkageSteps::kFixedText = QStringLiteral("设置后不能再次修改");
const QString LinkageSteps::kNotYetText = QStringLiteral("请在当前功能作完后，进行设置");

namespace {

const QString kTrialStep = QStringLiteral("saveTrial");
const QString kFastenStep = QStringLiteral("saveFasten");
const QString kHotStep = QStringLiteral("batchUpload");

QString withoutLastPlus(const QString& functions)
{
    // Removes one trailing plus, so "1+2+" and "1+2" are both accepted by firstStep().
    return functions.endsWith(QLatin1Char('+')) ? functions.left(functions.size() - 1) : functions;
}

} // namespace

QString LinkageSteps::functionString(bool subpack, bool fasten, bool mhot)
{
    // Each step adds its own plus, the last one too: small package and hot update give "1+3+".
    // boxClick() and passStep() compare against this exact form, so the trailing plus must stay.
    QString functions;
    if (subpack)
        functions += QStringLiteral("1+");
    if (fasten)
        functions += QStringLiteral("2+");
    if (mhot)
        functions += QStringLiteral("3+");
    return functions;
}

QString LinkageSteps::functionString(const lingk_item_data& row)
{
    return functionString(row.boxSubpack != 0, row.boxFasten != 0, row.boxMhot != 0);
}

LinkageSteps::FirstStep LinkageSteps::firstStep(const QString& functions)
{
    const QString steps = withoutLastPlus(functions);
    if (steps == QLatin1String("1"))
        return {kTrialStep, QStringLiteral("1"), QString()};
    if (steps == QLatin1String("2"))
        return {kFastenStep, QStringLiteral("2"), QString()};
    if (steps == QLatin1String("3"))
        return {kHotStep, QStringLiteral("3"), QString()};
    // The last value uses another numbering than the steps: there "1" means hardening and "2" the
    // hot update. So "1+3" yields "2", and "1+2+3" yields "1+2".
    if (steps == QLatin1String("1+2"))
        return {kTrialStep, QStringLiteral("1"), QStringLiteral("1")};
    if (steps == QLatin1String("1+3"))
        return {kTrialStep, QStringLiteral("1"), QStringLiteral("2")};
    if (steps == QLatin1String("2+3"))
        return {kFastenStep, QStringLiteral("2"), QStringLiteral("2")};
    if (steps == QLatin1String("1+2+3"))
        return {kTrialStep, QStringLiteral("1"), QStringLiteral("1+2")};
    // No step, or a string in another order, gives an empty action, for which LinkageRequests
    // builds no valid chain request.
    return {};
}

void LinkageSteps::start(lingk_item_data& row, const QString& functions)
{
    const FirstStep first = firstStep(functions);
    row.action = first.action;
    row.option = first.option;
    row.part = first.part;
    row.done = 0;
    // Kept with its trailing plus, because boxClick() compares it with strings such as "1+2+".
    row.startedFunctions = functions;
}

void LinkageSteps::release(lingk_item_data& row)
{
    // Back in Waiting, the row gets a PreCheck from passStep() again, and the cleared
    // startedFunctions lets boxClick() toggle its boxes. The ticks themselves are not touched.
    row.state = Waiting;
    row.action.clear();
    row.option.clear();
    row.part.clear();
    row.done = 0;
    row.startedFunctions.clear();
    row.armed = 0;
    row.downloadFailed = 0;
    row.failedResult.clear();
    row.upload = 0;
    row.total = 0;
    // Started again, it goes up again.
    row.fileId.clear();
}

QString LinkageSteps::downloadFailedText(int state, const QString& step)
{
    // When the state column already names the step, the short text is enough: "分包" in state Split
    // gives "下载失败", but in state Fastened it gives "分包下载失败".
    const bool stepsOwnEnd = (step == QStringLiteral("分包") && state == Split)
                             || (step == QStringLiteral("加固") && state == Fastened);
    if (step.isEmpty() || stepsOwnEnd)
        return QStringLiteral("下载失败");
    // Short enough for the page's state column after its longest states.
    return step + QStringLiteral("下载失败");
}

QString LinkageSteps::recordsPage(const QString& action)
{
    // A hot-update chain is never asked about, so it has no result to fetch.
    return action == kFastenStep ? QStringLiteral("加固记录") : QStringLiteral("制作记录");
}

bool LinkageSteps::isFinal(const QString& action, const QString& option, int state)
{
    // The list holds the success of the last step and the failure of each step on the way. For
    // saveTrial with option "1", Split is missing because hardening still follows; with "1+2",
    // Fastened is missing because the hot update follows. An unlisted pair leaves the list empty,
    // so no state is final.
    QList<int> final;
    if (action == kTrialStep) {
        if (option.isEmpty())
            final = {Split, SplitFailed};
        else if (option == QLatin1String("1"))
            final = {Fastened, FastenFailed, SplitFailed};
        else if (option == QLatin1String("2"))
            final = {SplitFailed, HotDone, HotFailed};
        else if (option == QLatin1String("1+2"))
            final = {FastenFailed, SplitFailed, HotDone, HotFailed};
    } else if (action == kFastenStep) {
        if (option.isEmpty())
            final = {Fastened, FastenFailed};
        else if (option == QLatin1String("2"))
            final = {FastenFailed, HotDone, HotFailed};
    } else if (action == kHotStep) {
        if (option.isEmpty() || option == QLatin1String("2"))
            final = {HotDone, HotFailed};
    }
    return final.contains(state);
}

bool LinkageSteps::isPolled(const lingk_item_data& row)
{
    // Split and Fastened are left out, since they end some chains and are midway in others; for
    // those, row.done has to stop the polling.
    static const QList<int> ended {UploadFailed, FastenFailed, SplitFailed, HotDone, HotFailed, ChainFailed};
    // The comparison relies on the numeric order of the states: those before an upload must stay
    // below Uploaded.
    return row.state >= Uploaded && row.done == 0 && !ended.contains(row.state);
}

bool LinkageSteps::allowsDelete(int state)
{
    // A list of what is allowed, so a newly added state refuses deletion until it is entered here.
    static const QList<int> quiet {Waiting, Forbidden, UploadFailed, Fastened, FastenFailed, Split,
                                   SplitFailed, HotDone, HotFailed, ChainFailed};
    return quiet.contains(state);
}

bool LinkageSteps::isFailure(int state)
{
    static const QList<int> failures {Forbidden, UploadFailed, FastenFailed, SplitFailed, HotFailed, ChainFailed};
    return failures.contains(state);
}

bool LinkageSteps::freedItsFile(const lingk_item_data& row)
{
    return isFailure(row.state) && row.fileId.isEmpty();
}

LinkageSteps::BoxClick LinkageSteps::boxClick(int column, const lingk_item_data& row)
{
    // Clicks are judged by what the chain was started with, not by the boxes ticked now.
    const QString& started = row.startedFunctions;
    const bool has1 = started.contains(QLatin1Char('1'));
    const bool has2 = started.contains(QLatin1Char('2'));
    const bool has3 = started.contains(QLatin1Char('3'));
    const BoxClick toggle {BoxClick::Toggle, QString()};
    const BoxClick nothing {BoxClick::Nothing, QString()};
    auto message = [](const QString& text) { return BoxClick {BoxClick::Message, text}; };
    // Steps are added after the step before them has ended, in their order.
    auto whenIn = [&](int state) { return row.state == state ? toggle : message(kNotYetText); };

    switch (column) {
    case link_mymodel::SubpackColumn:
        // The order matters: "1+2+" gets the text about the order, and only a lone "1+" reaches
        // the text about fixed settings.
        if (has1 && (has2 || has3))
            return message(kOrderText);
        if (has1)
            return message(kFixedText);
        return row.state == Forbidden ? nothing : toggle;
    case link_mymodel::FastenColumn:
        // Hardening would have to run before a hot update that is already part of the chain, so
        // "1+3+" refuses it.
        if (has3 && !has2)
            return message(kOrderText);
        if (has2)
            return message(kFixedText);
        if (has1)
            return whenIn(Split);
        return row.state == Forbidden ? nothing : toggle;
    case link_mymodel::MhotColumn:
        if (has3)
            return message(kFixedText);
        // The hot update waits for the last step started: Fastened after "1+2+" or "2+", Split
        // after "1+".
        if (started == QLatin1String("1+2+") || started == QLatin1String("2+"))
            return whenIn(Fastened);
        if (started == QLatin1String("1+"))
            return whenIn(Split);
        // Reached when no step has been started. This box toggles in Waiting only, while the other
        // two are blocked only by Forbidden.
        return row.state == Waiting ? toggle : nothing;
    default:
        return nothing;
    }
}

LinkageSteps::PassStep LinkageSteps::passStep(int state, const QString& functions)
{
    if (state == Waiting)
        return PassStep::PreCheck;
    if (state != Split && state != Fastened)
        return PassStep::Nothing;
    static const QStringList afterSplit {QStringLiteral("1+2+"), QStringLiteral("1+3+"), QStringLiteral("1+2+3+")};
    static const QStringList afterFasten {QStringLiteral("1+2+3+"), QStringLiteral("2+3+")};
    // The state names the step just finished, and functions must hold a later one: Split with
    // "1+3+" continues, and so does Fastened with "2+3+".
    if ((state == Split && afterSplit.contains(functions)) || (state == Fastened && afterFasten.contains(functions)))
        return PassStep::Continuation;
    // One plus means one step, so a finished "1+" or "2+" has nothing left to send.
    const bool singleStep = functions.count(QLatin1Char('+')) == 1;
    if ((state == Fastened && functions == QLatin1String("1+2+")) || singleStep)
        return PassStep::Nothing;
    // What remains does not fit the finished step, such as Split with "2+3+" or Fastened with
    // "1+3+". An empty string lands here too.
    return PassStep::WrongOrder;
}

int LinkageSteps::continuedState(const QString& option, int state, bool* ends)
{
    bool end = false;
    int next = Fastening;
    if (option == QLatin1String("2")) {
        next = HotDone;
        end = true;
    } else if (option == QLatin1String("1+2")) {
        // With both steps in the option, the current state tells which one was continued: from
        // Fastened it is the hot update, otherwise hardening.
        next = state == Fastened ? HotDone : Fastening;
    }
    // Callers that do not need the flag may pass null.
    if (ends)
        *ends = end;
    return next;
}

int LinkageSteps::continuationRefusedState(const QString& option)
{
    // Only a lone "1" counts as a hardening failure; "2" and "1+2" are both reported as a failed
    // hot update.
    return option == QLatin1String("1") ? FastenFailed : HotFailed;
}
