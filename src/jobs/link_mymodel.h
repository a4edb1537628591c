#pragma once

#include "jobs/lingk_item_data.h"

#include <QStandardItemModel>
#include <QVector>

// The table model of the linkage batch upload page. It owns the page's rows;
// the main window hands the page the model and rows(). The columns and their
// display come with the linkage page.
class link_mymodel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit link_mymodel(QObject* parent = nullptr);

    QVector<lingk_item_data>* rows() { return &m_rows; }
    const QVector<lingk_item_data>& rows() const { return m_rows; }

private:
    QVector<lingk_item_data> m_rows;
};
