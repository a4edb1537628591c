<?php
// Signing: each account's keystore and its credentials. mvtool.php "getSign"
// answers them, "downloadSignFile" sends the file, mvbasic.php "appinfo" makes
// an uploaded keystore (part "10") the account's.
return [
    "CREATE TABLE keystores (
        account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
        keystorefile TEXT NOT NULL,        -- the service's name of the file: what getSign answers
        keyalias TEXT NOT NULL,
        keypwd TEXT NOT NULL,
        aliaspwd TEXT NOT NULL,
        path TEXT NOT NULL,                -- below the state folder: keystores/<id>/<keystorefile> (not served)
        md5 TEXT NOT NULL,
        keyfileid INTEGER,                 -- the upload it came from; null for a seeded one
        appname TEXT NOT NULL DEFAULT '',
        updated TEXT NOT NULL DEFAULT (datetime('now'))
     );",
];
