#pragma once

#include <QByteArray>

// Scripts for the probe's place (HelperToolFixture::installScript(dir,
// g_pyScriptPath, ...)) that run the probe's stand-in and give its answer as
// other probes give theirs. The stand-in's exit code is kept.
namespace probeanswers {

// Leaves out every fact the package does not hold, where the stand-in names
// it with an empty text: a package without the SDK is answered without the
// SDK's ids and keys.
QByteArray leavingOutWhatThePackageLacks();

// Puts an empty "error" before the facts: "there is none".
QByteArray withEmptyError();

// Puts "error" with the JSON value `value` (false, 0, true, ...) before the facts.
QByteArray withError(const QByteArray& value);

} // namespace probeanswers
