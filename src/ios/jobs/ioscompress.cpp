/*
 * Supplies the settings with which the shared iOS upload page runs as the compression page.
 * config() is static because the constructor calls it to make the base's argument, before this
 * object is complete. The rest is wiring: the slots forward to inherited upload and check methods.
 */
#include "ios/jobs/ioscompress.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/progressbar.h"

#include <QPushButton>

IosJobPageConfig ioscompress::config()
{
    IosJobPageConfig config;
    config.location = QStringLiteral("您的位置：IOS压缩 » <font color='#16A5FD'>IOS压缩</font>");
    config.scriptUrl = g_urlSdkComIos;
    config.polledState = jobstate::Compressing;
    config.part = QStringLiteral("12");
    config.saveAction = QStringLiteral("saveComIos");
    config.saveTag = QStringLiteral("SaveComIos");
    config.finishedState = jobstate::Compressed;
    config.failedState = jobstate::CompressionFailed;
    config.noteTitle = QStringLiteral("提示");
    // Each role of the progress delegate is paired with its table column, so moving a column means
    // changing its number here.
    config.roles = {{progressbar::ProgressRole, 3},
                    {progressbar::StateRole, 4},
                    {progressbar::UploadRole, 6},
                    {progressbar::ViewRole, 5}};
    return config;
}

ioscompress::ioscompress(int lvl, int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent)
    : IosJobUploadPage(config(), mainChid, model, rows, parent)
    , m_lvl(lvl)
{
    // The base constructor has already run, so the inherited button can be connected here.
    connect(m_batchButton, &QPushButton::clicked, this, &ioscompress::slot_upload);
}

void ioscompress::slot_checkfile()
{
    slot_check_file();
}

void ioscompress::slot_upload()
{
    uploadWhole(true);
}
