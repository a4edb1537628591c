#pragma once

#include "versions/ConflictDialog.h"

// A base package with the new package's versionCode exists: replace it, and
// may the devices on it upgrade ("insteadup")?
class update_up : public ConflictChoiceDialog
{
    Q_OBJECT

public:
    // The same arguments as update_del.
    update_up(QMap<QString, QString> request, QList<QJsonArray> differences, int signatureMatch,
              QWidget* parent = nullptr);

public slots:
    void slot_ok();
    void slot_cancel();
};
