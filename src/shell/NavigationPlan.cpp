/*
 * Decides the navigation tree as plain data, from the login values and without touching a widget.
 * sectionsForLogin() gathers the values and hands them to sections(), which appends entries in
 * display order, so the order of its tests is the order in the tree. sectionIndex() turns an
 * entry's text back into a number, so the titles in both methods must agree.
 */
#include "shell/NavigationPlan.h"

#include "foundation/LoginValues.h"

namespace {

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QVector<NavigationPlan::Section> NavigationPlan::sections(const QMap<QString, QString>& loginValues)
{
    // A missing key reads as an empty string and so counts as off.
    const auto is = [&loginValues](const char* key, const char* value) {
        return loginValues.value(QLatin1String(key)) == QLatin1String(value);
    };
    const bool ios = is("plat", "i");
    const bool android = is("plat", "a");
    const QSize small(20, 20);

    QVector<Section> result;
    result.append({s("基本设置"), s(":/ui_image/nvg_setting.png"), QSize(), {s("   管理首页")}});
    if (ios && is("subpack", "1"))
        result.append({s("IOS分包"), s(":/images/ui_image/fenbao.png"), small, {s("    ios分包"), s("    分包记录")}});
    if (ios && is("compress", "1"))
        result.append({s("IOS压缩"), s(":/images/ui_image/yasuo.png"), small, {s("  压缩功能"), s("  压缩记录")}});
    // This entry depends on the platform alone. With plat "i", subpack "1" and compress "0" the
    // tree gets 基本设置, IOS分包, IOS热更 and six empty entries, 9 in all.
    if (ios)
        result.append({s("IOS热更"), s(":/images/ui_image/yasuo.png"), small, {s("  热更功能")}});
    if (android && is("mhot", "1"))
        result.append({s("热更管理"), s(":/ui_image/nvg_version.png"), QSize(),
                       {s("   渠道列表"), s("   批量更新"), s("   热更控制"), s("   测试用户")}});
    if (android && is("fasten", "1"))
        result.append({s("加固管理"), s(":/ui_image/nvg_fasten.png"), QSize(), {s("   加固功能"), s("   加固记录")}});
    if (android) {
        result.append({s("SDK集成"), s(":/ui_image/nvg_sdk.png"), QSize(), {s("   自动集成"), s("   集成校验")}});
        result.append({s("联动功能"), s(":/images/ui_image/link.png"), QSize(18, 20), {s("    批量上传")}});
    }
    if (android && is("subpack", "1"))
        result.append({s("制作小包"), s(":/images/ui_image/xiaobao.png"), small, {s("   制作功能"), s("   制作记录")}});
    if (android && is("compress", "1")) {
        result.append({s("unity压缩"), s(":/images/ui_image/xiaobao.png"), small, {s("  压缩功能"), s("  压缩记录")}});
        result.append({s("cocos压缩"), s(":/images/ui_image/xiaobao.png"), small, {s("  压缩功能"), s("  压缩记录")}});
    }
    if (android) {
        result.append({s("统计数据"), s(":/ui_image/nvg_statis.png"), QSize(), {s("   所有版本")}});
        result.append({s("闪退日志"), s(":/ui_image/nvg_statis.png"), QSize(), {s("   异常详情"), s("   异常汇总")}});
    }
    for (int i = 0; i < kEmptyEntries; ++i)
        result.append(Section());
    return result;
}

QVector<NavigationPlan::Section> NavigationPlan::sectionsForLogin()
{
    QMap<QString, QString> values;
    // A switch that sections() tests has to be listed here too, or it reads as off.
    for (const char* key : {"plat", "mhot", "subpack", "compress", "fasten"})
        values.insert(QLatin1String(key), loginValue(QLatin1String(key)));
    return sections(values);
}

int NavigationPlan::sectionIndex(const QString& topLevelText)
{
    // The numbers follow neither the tree order nor a gapless count (6 is absent), so a new entry
    // needs a number of its own. A title changed in sections() alone falls back to 0.
    static const QMap<QString, int> numbers {
        {s("热更管理"), 1}, {s("加固管理"), 2}, {s("SDK集成"), 3},  {s("统计数据"), 4},
        {s("闪退日志"), 5}, {s("联动功能"), 7}, {s("IOS分包"), 8},  {s("制作小包"), 9},
        {s("IOS压缩"), 10}, {s("IOS热更"), 11}, {s("unity压缩"), 12}, {s("cocos压缩"), 13},
    };
    return numbers.value(topLevelText, 0);
}
