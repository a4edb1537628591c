#pragma once

#include "foundation/widgets/UploadListPage.h"
#include "foundation/widgets/item_data.h"

#include <QVector>

class my_model;

// The iOS subpackaging page: IPAs from which the service splits resources
// out. This holds what the main window needs; the upload, the checks and the
// state checker come with the iOS pages.
class ios_make_package : public UploadListPage
{
    Q_OBJECT

public:
    // `rows` is the model's own row vector.
    ios_make_package(int lvl, int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);

    // Registers the row types for the page's queued signals; sends nothing.
    void init();

private:
    int m_lvl;
    int m_mainChid;
    QVector<item_data>* m_rows;
};
