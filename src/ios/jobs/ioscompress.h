#pragma once

#include "ios/jobs/IosJobUploadPage.h"

// The iOS compression page: each chosen IPA is uploaded (part "12") and
// registered with "saveComIos" of sdkcomios.php; the compression records
// page follows the jobs.
class ioscompress : public IosJobUploadPage
{
    Q_OBJECT

public:
    // `rows` is the model's own row vector.
    ioscompress(int lvl, int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);

    static IosJobPageConfig config();

public slots:
    void slot_checkfile();
    // The whole-file upload of every waiting row (its button is never shown).
    void slot_upload();

private:
    int m_lvl;
};
