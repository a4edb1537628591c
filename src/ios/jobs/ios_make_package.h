#pragma once

#include "ios/jobs/IosJobUploadPage.h"

// The iOS subpackaging page: each chosen IPA is uploaded (part "11") and
// registered with "saveTrial" of sdktrialios.php; the subpackage records
// page follows the jobs.
class ios_make_package : public IosJobUploadPage
{
    Q_OBJECT

public:
    // `rows` is the model's own row vector.
    ios_make_package(int lvl, int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);

    static IosJobPageConfig config();

public slots:
    // The whole-file upload of the first waiting row (no control reaches it).
    void slot_batch_upload();

private:
    int m_lvl;
};
