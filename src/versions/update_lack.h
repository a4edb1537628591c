#pragma once

#include "versions/ConflictDialog.h"

#include <QStringList>

class QPushButton;
class QTableWidget;

// The new versionCode is unknown to the service, but the package's signature
// differs from the previous version's, libraries are missing or permissions
// were added: the operator confirms the release as it is.
class update_lack : public ConflictDialog
{
    Q_OBJECT

public:
    // `notes`: {signature note, libraries each followed by "&", permissions
    // each followed by "&"} (VersionConflict::lackNotes).
    update_lack(QMap<QString, QString> request, QStringList notes, QWidget* parent = nullptr);
    ~update_lack() override;

public slots:
    void slot_cancel();
    void slot_ok();

private:
    void putText(int row, int column, const QString& text, bool caption);

    QTableWidget* m_table = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_row = 0;
};
