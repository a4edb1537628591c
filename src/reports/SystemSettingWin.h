#pragma once

#include <QString>
#include <QWidget>

class QStackedWidget;
class SystemSubstance;

// The admin home page. Its content (SystemSubstance) sits in a page stack of
// its own, where the signature settings form joins it with the account home
// page. Its set-up loads the account's data at once, while the main window
// builds its pages.
class SystemSettingWin : public QWidget
{
    Q_OBJECT

public:
    explicit SystemSettingWin(QWidget* parent = nullptr);

    // Builds the page and loads its data: the basic information (which stores
    // "flag_", "secid" and "gamedomain" in the login values) and the
    // signature settings ("getSign").
    void init(int mainChid, int lvl, QString loginName, QString ip, QString date);

    SystemSubstance* substance() const { return m_substance; }

private:
    void loadSignSettings();

    int m_mainChid = 0;
    int m_lvl = 0;
    QStackedWidget* m_stack = nullptr;
    SystemSubstance* m_substance = nullptr;
};
