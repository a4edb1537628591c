#pragma once

#include "foundation/widgets/UploadListPage.h"
#include "jobs/lingk_item_data.h"

#include <QTimer>
#include <QVector>

class link_mymodel;

// The linkage batch upload page: many packages through small package,
// hardening and hot update in a row. This holds what the main window needs;
// the upload, the state worker and the steps come with the server-side jobs.
class batchupload : public UploadListPage
{
    Q_OBJECT

public:
    // `rows` is the model's own row vector.
    batchupload(int mainChid, link_mymodel* model, QVector<lingk_item_data>* rows, QWidget* parent = nullptr);

    // Registers the row type and sets the 6000 ms poll timer (not started); sends nothing.
    void init();

    static constexpr int kPollIntervalMs = 6000;

private:
    int m_mainChid;
    QVector<lingk_item_data>* m_rows;
    QTimer m_pollTimer;
};
