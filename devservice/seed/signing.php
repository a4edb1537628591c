<?php
// The Android demo account's keystore: a real JKS made by keytool (cached per
// user, lib/keystore.php), so that the console can download it, write the
// channel's sign.ini and re-sign packages with it. Its passwords are the
// stand-in's own demo values; tests read them from the table keystores.

declare(strict_types=1);

require_once __DIR__ . '/../lib/keystore.php';

return function (array $android, array $ios): void {
    $alias = 'movane';
    $storePass = 'demo-store-80001';
    $keyPass = 'demo-key-80001';
    $bytes = keystore_generate($alias, $storePass, $keyPass, 'CN=Movane Demo, OU=Console, O=Movane, C=CN');
    keystore_assign((int)$android['id'], $bytes, $alias, $storePass, $keyPass, null, 'default');
};
