#!/usr/bin/env bash
# The executable starts headless, prints a line per library and the class lines in the registry's
# order, and leaves with 0 after --quit-after.
set -euo pipefail
exe=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out=$("$exe" --headless --quit-after 1 --data-dir "$data" 2>/dev/null)

libs=$(printf '%s\n' "$out" | grep -c '^ Loaded lib : ' || true)
if [ "$libs" -ne 7 ]; then echo "expected 7 library lines, got $libs"; printf '%s\n' "$out"; exit 1; fi

expected=" Loaded class:  scripts.setget.SetGetClass
 Loaded class:  scripts.encode_decode.EncodeDecode
 Loaded class:  scripts.animation.Stickman
 Loaded class:  scripts.animation.AnimationClass
 Loaded class:  scripts.animation.ParticleManager
 Loaded class:  scripts.actions.CollisionHandlerClass
 Loaded class:  scripts.actions.PlayerClass
 Loaded class:  scripts.network.pomelo_client_class
 Loaded class:  scripts.network.PhotonCallbackHelper
 Loaded class:  scripts.network.PomeloNetworker
 Loaded class:  scripts.network.NetworkFunctionClass
 Loaded class:  scripts.authentication.facebookManager
 Loaded class:  scripts.authentication.GoogleManager
 Loaded class:  scripts.authentication.FacebookHandler
 Loaded class:  scripts.authentication.GoogleHandler
 Loaded class:  scripts.authentication.AuthHandler
 Loaded class:  scripts.network.LobbyConnetor
 Loaded class:  scripts.SystemEventHandler
 Loaded class:  scripts.Firebase"
got=$(printf '%s\n' "$out" | grep '^ Loaded class: ' || true)
if [ "$got" != "$expected" ]; then
  echo "class lines differ:"; diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true; exit 1
fi
echo "startup lines: 7 libraries, 19 classes in order"
