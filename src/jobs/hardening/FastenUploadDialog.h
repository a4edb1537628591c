#pragma once

#include <QDialog>

class QPushButton;

// The hardening page's mode choice: 极速模式 (the simplifier runs before the
// upload and again on the result) or 普通模式 (the package goes up as it
// is). A mode button closes the dialog and reports the choice; closing it
// otherwise chooses nothing. Deletes itself when closed.
class FastenUploadDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FastenUploadDialog(QWidget* parent = nullptr);
    ~FastenUploadDialog() override;

    QPushButton* zoomModelButton() const { return m_zoom; }
    QPushButton* normalModelButton() const { return m_normal; }

signals:
    // true for 极速模式, false for 普通模式.
    void modeChosen(bool isZoomModel);

private:
    QPushButton* m_zoom = nullptr;
    QPushButton* m_normal = nullptr;
    QPushButton* m_advise = nullptr;
};
