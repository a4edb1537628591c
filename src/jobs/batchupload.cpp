/*
 * Lays out the linkage page at construction; the row type's registration and the timer's interval
 * wait for init(), which leaves the timer stopped.
 */
#include "jobs/batchupload.h"

#include "jobs/link_mymodel.h"

batchupload::batchupload(int mainChid, link_mymodel* model, QVector<lingk_item_data>* rows, QWidget* parent)
    : UploadListPage(model, parent)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildUploadPage(QString());
}

void batchupload::init()
{
    qRegisterMetaType<lingk_item_data>("lingk_item_data");
    m_pollTimer.setInterval(kPollIntervalMs);
}
