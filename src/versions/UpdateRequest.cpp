/*
 * Builds the text map of an "updatechannel" post out of a ReleaseForm and decides whether that
 * form may be posted. The two steps are independent: params does not call refusal, so a caller has
 * to ask refusal first.
 */
#include "versions/UpdateRequest.h"

QMap<QString, QString> UpdateRequest::params(const ReleaseForm& form, const QString& checked)
{
    QMap<QString, QString> map;
    map.insert(QStringLiteral("action"), QStringLiteral("updatechannel"));
    map.insert(QStringLiteral("nosdk"), QString::number(form.nosdk));
    map.insert(QStringLiteral("chid"), QString::number(form.mainChid));
    map.insert(QStringLiteral("subchid"), form.subChid);
    map.insert(QStringLiteral("force"), QString::number(form.force));
    map.insert(QStringLiteral("install"), QString::number(form.install));
    map.insert(QStringLiteral("ntfymode"), QString::number(form.notifyMode));
    map.insert(QStringLiteral("checked"), checked);
    map.insert(QStringLiteral("subchstr"), form.subchstr);
    map.insert(QStringLiteral("startver"), form.startver);
    map.insert(QStringLiteral("multimode"), QStringLiteral("0"));
    map.insert(QStringLiteral("rtime"), form.releaseTime);
    map.insert(QStringLiteral("verdesc"), form.remark);
    map.insert(QStringLiteral("apkfileid"), form.apkFileId);
    map.insert(QStringLiteral("obbfileid"), form.obbFileId);
    // In mode 0 both keys stay out of the map, even when the form still holds texts typed earlier.
    if (form.notifyMode == 1) {
        map.insert(QStringLiteral("ntfyti"), form.notifyTitle);
        map.insert(QStringLiteral("ntfymsg"), form.notifyText);
    }
    return map;
}

QString UpdateRequest::refusal(const ReleaseForm& form)
{
    // Empty texts matter only in mode 1, the one mode in which params sends them.
    if (form.notifyMode == 1 && (form.notifyTitle.isEmpty() || form.notifyText.isEmpty()))
        return QStringLiteral("提示语不能为空");
    return QString();
}
