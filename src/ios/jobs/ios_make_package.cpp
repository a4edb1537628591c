/*
 * Supplies the settings that make the shared upload page the iOS subpackaging page: the script,
 * the job states, the save request and the columns of the drawn cells. Uploading and polling are
 * left to the base class, which gets these settings at construction.
 */
#include "ios/jobs/ios_make_package.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/progressbar.h"

// Static because the constructor calls it while initializing the base class, before any member of
// this class exists.
IosJobPageConfig ios_make_package::config()
{
    IosJobPageConfig config;
    config.location = QStringLiteral("您的位置：IOS分包 » <font color='#16A5FD'>IOS分包</font>");
    config.scriptUrl = g_urlSdkTrialIos;
    config.polledState = jobstate::Making;
    config.part = QStringLiteral("11");
    config.saveAction = QStringLiteral("saveTrial");
    config.saveTag = QStringLiteral("SaveTrial");
    config.finishedState = jobstate::Made;
    config.failedState = jobstate::MakingFailed;
    config.noteTitle = QStringLiteral("错误");
    config.roles = {{progressbar::ProgressRole, 3}, {progressbar::StateRole, 4}, {progressbar::ViewRole, 5}};
    return config;
}

ios_make_package::ios_make_package(int lvl, int mainChid, my_model* model, QVector<item_data>* rows,
                                   QWidget* parent)
    : IosJobUploadPage(config(), mainChid, model, rows, parent)
    , m_lvl(lvl)
{
}

void ios_make_package::slot_batch_upload()
{
    uploadWhole(false);
}
