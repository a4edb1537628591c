/*
 * Builds the requests of the hardening script in two shapes and sends none of them. The JobRequest
 * methods return a text map with a tag, ready for JobRequest::post(). stateQuery(), listQuery()
 * and deleteQuery() return JSON objects instead, which form() turns into a post body.
 */
#include "jobs/FastenScript.h"

#include "foundation/net/FormPost.h"

JobRequest FastenScript::saveFasten(const QString& chid, const QString& fid)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("fid"), fid},
             {QStringLiteral("action"), QStringLiteral("saveFasten")},
             {QStringLiteral("tool"), QStringLiteral("1")}},
            QStringLiteral("SaveFasten")};
}

// Uses the same "saveFasten" action as the plain save; the added "option" and the "LinkAge" tag
// set it apart.
JobRequest FastenScript::saveFastenChained(const QString& chid, const QString& fid, const QString& option)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("fid"), fid},
             {QStringLiteral("option"), option},
             {QStringLiteral("action"), QStringLiteral("saveFasten")},
             {QStringLiteral("tool"), QStringLiteral("1")}},
            QStringLiteral("LinkAge")};
}

JobRequest FastenScript::getState(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("action"), QStringLiteral("getState")},
             {QStringLiteral("chid"), chid},
             {QStringLiteral("md5"), md5},
             {QStringLiteral("tool"), QStringLiteral("1")}},
            QStringLiteral("GetState")};
}

JobRequest FastenScript::linkage(const QString& chid, const QString& md5, const QString& option)
{
    return {{{QStringLiteral("action"), QStringLiteral("linkage")},
             {QStringLiteral("chid"), chid},
             {QStringLiteral("md5"), md5},
             {QStringLiteral("option"), option}},
            QStringLiteral("Fasten_Link")};
}

// Starts from linkage() and then adds "tool" and replaces the tag. The action stays "linkage", and
// any field changed in linkage() changes here too.
JobRequest FastenScript::linkageChained(const QString& chid, const QString& md5, const QString& option)
{
    JobRequest request = linkage(chid, md5, option);
    request.map.insert(QStringLiteral("tool"), QStringLiteral("1"));
    request.tag = QStringLiteral("LinkAge");
    return request;
}

JobRequest FastenScript::redoFasten(const QString& chid, const QString& md5, const QString& option)
{
    return {{{QStringLiteral("action"), QStringLiteral("redoFasten")},
             {QStringLiteral("chid"), chid},
             {QStringLiteral("md5"), md5},
             {QStringLiteral("option"), option},
             {QStringLiteral("isdata"), QStringLiteral("1")}},
            QStringLiteral("redoTrial")};
}

// The channel id stays a JSON number: 7 is sent as 7, where getState() sends "7" and also adds
// "tool".
QJsonObject FastenScript::stateQuery(int chid, const QString& md5)
{
    return {{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("getState")}};
}

// Unlike the compression list, the page size is the caller's choice.
QJsonObject FastenScript::listQuery(int chid, int pagecode, int pagesize)
{
    return {{QStringLiteral("chid"), chid},
            {QStringLiteral("action"), QStringLiteral("getList")},
            {QStringLiteral("pagecode"), pagecode},
            {QStringLiteral("pagesize"), pagesize}};
}

QJsonObject FastenScript::deleteQuery(int chid, const QString& md5)
{
    return {{QStringLiteral("chid"), chid}, {QStringLiteral("action"), QStringLiteral("delFasten")}, {QStringLiteral("md5"), md5}};
}

// FormPost::body() is given the id as text, so 7 becomes "7". The "chid" inside `request` is not
// consulted here, so the caller passes the id separately.
QByteArray FastenScript::form(const QJsonObject& request, int chid)
{
    return FormPost::body(request, QString::number(chid));
}
