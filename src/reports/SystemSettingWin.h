#pragma once

#include <QString>
#include <QWidget>

class SystemSubstance;

// The admin home page, the first page after the login. Its set-up, while the
// main window builds its pages, loads the account's basic information (the
// login values "secid", "flag_", "gamedomain") and, for an Android account,
// fetches the account's keystore and signing credentials into the channel's
// signing folder and shows the signing settings form.
class SystemSettingWin : public QWidget
{
    Q_OBJECT

public:
    explicit SystemSettingWin(QWidget* parent = nullptr);

    // Called once by the main window with the login reply's values.
    void init(int mainChid, int level, QString loginName, QString lastIp, QString lastDate);

    // The page is shown again: while the account's data has not loaded (its
    // secid is unknown, so the package checks cannot compare theirs), asks
    // for it again. Loaded data is not reloaded.
    void loadAccountDataIfMissing();

    // Fetches the keystore ("getSign", get_keyfile) and rewrites the channel's
    // sign.ini from it; whatever fails leaves both files as they were. Then
    // shows the signing settings form.
    void downloadSignature();

    SystemSubstance* substance() const { return m_substance; }

private:
    int m_mainChid = 0;
    int m_level = 0;
    QString m_loginName;
    QString m_lastIp;
    QString m_lastDate;
    SystemSubstance* m_substance = nullptr;
};
