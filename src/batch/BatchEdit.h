#pragma once

#include <QDialog>

class TitleBar;

// The batch edit dialog: the settings of many channels at once. Its form
// comes with the batch operations; it reads whether the account may restrict
// phone models ("settable_mobile") when it is built.
class BatchEdit : public QDialog
{
    Q_OBJECT

public:
    explicit BatchEdit(QWidget* parent = nullptr);

    // The login value "settable_mobile" as a decimal number (0 when absent).
    int settableMobile() const { return m_settableMobile; }

private:
    int m_settableMobile = 0;
    TitleBar* m_titleBar = nullptr;
};
