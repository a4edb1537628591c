#include "support/ProbeAnswers.h"

#include "support/HelperToolFixture.h"

namespace {

// The stand-in's one line of compact JSON, changed by `sed`.
QByteArray standInThen(const QByteArray& sed)
{
    return "answer=$('" + HelperToolFixture::standInPath(QStringLiteral("py_script")).toUtf8()
        + "' \"$@\")\n"
          "code=$?\n"
          "printf '%s\\n' \"$answer\" | sed " + sed + "\n"
          "exit $code\n";
}

} // namespace

namespace probeanswers {

QByteArray leavingOutWhatThePackageLacks()
{
    // {"a":"","b":"x"} becomes {,"b":"x"} and then {"b":"x"}; runs of commas must shrink to one
    // before the brace rules apply.
    return standInThen("-e 's/\"[A-Za-z0-9_]*\":\"\"//g' -e 's/,,*/,/g' -e 's/{,/{/' -e 's/,}/}/'");
}

QByteArray withEmptyError()
{
    return withError("\"\"");
}

QByteArray withError(const QByteArray& value)
{
    return standInThen("-e 's/^{/{\"error\":" + value + ",/'");
}

} // namespace probeanswers
