#pragma once

#include <QStandardItemModel>

// The table model of the iOS hot-update page: channel rows with their
// versions. How the rows are drawn comes with the iOS pages.
class mhot_model : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit mhot_model(QObject* parent = nullptr);
};
