#pragma once

#include "foundation/widgets/UploadListPage.h"
#include "foundation/widgets/item_data.h"

#include <QVector>

class my_model;

// The small-package page: APKs from which the service splits resources out
// for the game to download later. This holds what the main window needs; the
// upload runner, the checks and the state poller come with the server-side jobs.
class andriod_pack_win : public UploadListPage
{
    Q_OBJECT

public:
    // `rows` is the model's own row vector.
    andriod_pack_win(int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);

    // Registers the row types for the page's queued signals; sends nothing.
    void init();

private:
    int m_mainChid;
    QVector<item_data>* m_rows;
};
