# Sourced by the benchmarks that run the Release launcher on a published
# package (scripts/bench-install, scripts/bench-update): the names the
# launcher and the publishing tool agree on, the Release build with the
# benches' own key pair, the package of about 300 MiB, nginx on a loopback
# port with its own config and prefix, and the timing helpers. The sourcing
# script sets `root` (the worktree) first and stops what this starts with
# package_bench_stop on every way out.

# The names the launcher and the publishing tool agree on
# (src/manifest/distribution_names.h, src/launcher/fixed_names/fixed_names.h).
working_folder=Halvory
package_folder=Halvory
game_data_folder=id1
game_data_name=pak0.pak
client_program=brindelclient.exe
package_archive=Halvory-Win32.zip
package_index=Halvory-Win32_Index.txt
package_manifest=Halvory-Win32_Manifest.txt
version_file=Version.txt
support_log=brindellauncher.log
launcher_version=3

# The package's shape.
random_files=4
random_mib_each=50
text_mib=100
text_folders=40
# What the client leaves in its folder to show that it ran.
client_mark=client-ran
# Per connection, in bytes per second: nginx reads "m" as 1024 * 1024.
limited_mib=50
limited_rate=${limited_mib}m
run_limit_seconds=600

# Shared by both benchmarks, so that one build and one key pair serve them.
bench_home=$root/build/install-bench
build=$bench_home/build
keys=$bench_home/keys
secret_key=$keys/secret.key
public_key_file=$keys/public.key
game_data=$bench_home/$game_data_name
launcher=$build/src/launcher/brindellauncher
publish=$build/tools/brindel-publish

# Builds brindel-publish, makes the key pair once, and builds the launcher
# trusting it, with any further targets given. The sourcing script may set
# the array `release_options` to further cmake options for its build (a
# build of its own: it sets `build`, `launcher` and `publish` after sourcing).
build_release() {
  echo "=== build (Release)"
  cmake -S . -B "$build" -G Ninja -DBRINDEL_WERROR=ON -DBRINDEL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release ${release_options[@]+"${release_options[@]}"} >/dev/null
  nice cmake --build "$build" --target brindel-publish >/dev/null
  if [[ ! -f $secret_key || ! -f $public_key_file ]]; then
    echo "=== making the benches' key pair in $keys"
    rm -rf "$keys"
    mkdir -p "$keys"
    "$publish" keygen --secret-key "$secret_key" --public-key "$public_key_file" >/dev/null
  fi
  cmake -S . -B "$build" -DBRINDEL_PUBLIC_KEYS="$(cat "$public_key_file")" >/dev/null
  local target
  for target in brindellauncher "$@"; do
    nice cmake --build "$build" --target "$target" >/dev/null
  done
  # The same bytes on every run: the launcher only checks that the file is there.
  [[ -f $game_data ]] || { printf 'PACK'; head -c 1048576 /dev/zero; } >"$game_data"
}

# Text of words drawn unevenly from a fixed vocabulary, so that it compresses
# about as prose does; file sizes spread evenly on a log scale from 512 bytes
# to 256 KiB, until the total is reached. The same seed gives the same files.
write_text_files() {
  local folder=$1
  local index
  for ((index = 0; index < text_folders; index++)); do
    mkdir -p "$folder/$(printf 'd%02d' "$index")"
  done
  awk -v folder="$folder" -v folders="$text_folders" -v target=$((text_mib * 1024 * 1024)) '
    BEGIN {
      srand(14)
      letters = "etaoinshrdlucmfwypvbgkjqxz"
      for (i = 0; i < 4000; i++) {
        word = ""
        letters_in_word = 1 + int(rand() * rand() * 12) + 1
        for (j = 0; j < letters_in_word; j++)
          word = word substr(letters, 1 + int(rand() * rand() * 26), 1)
        vocabulary[i] = word
      }
      low = log(512); high = log(256 * 1024)
      total = 0
      for (file = 0; total < target; file++) {
        size = int(exp(low + rand() * (high - low)))
        name = sprintf("%s/d%02d/f%05d.txt", folder, file % folders, file)
        for (written = 0; written < size; written += length(line) + 1) {
          line = vocabulary[int(4000 * rand() ^ 3)]
          words = 6 + int(rand() * 10)
          for (k = 1; k < words; k++)
            line = line " " vocabulary[int(4000 * rand() ^ 3)]
          print line > name
        }
        close(name)
        total += written
      }
      print file
    }'
}

# Makes the package folder $1: the client, the random files and the text.
# Made into a temporary folder and renamed, so that a bench stopped half-way
# makes the package anew next time.
make_package() {
  local package=$1
  local building=$package.making index count
  rm -rf "$building"
  mkdir -p "$building/data" "$building/text"
  printf '#!/bin/sh\n: >%s\n' "$client_mark" >"$building/$client_program"
  chmod 755 "$building/$client_program"
  for ((index = 0; index < random_files; index++)); do
    head -c $((random_mib_each * 1024 * 1024)) /dev/urandom >"$building/data/random-$index.bin"
  done
  count=$(write_text_files "$building/text")
  echo "    $random_files random files of $random_mib_each MiB, $count text files in $text_folders folders"
  mv "$building" "$package"
}

# Publishes package folder $1 as version $2 into distribution folder $3,
# signed with the benches' key.
publish_package() {
  nice "$publish" --package "$1" --package-version "$2" \
    --launcher-version "$launcher_version" --game-data "$game_data" --output "$3" \
    --secret-key "$secret_key" >/dev/null
}

# The serial of the manifest in distribution folder $1.
manifest_serial() {
  awk '$1 == "serial" { print $2; exit }' "$1/$package_manifest"
}

nginx_pid=
stop_nginx() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=
}

# Starts nginx with its prefix in folder $1, the http block's logging
# directives $2 and the server block's directives $3 (after its listen
# line), on an ephemeral loopback port that answers a request for path $4;
# sets `port`. Tries a few random ports until nginx can bind one.
start_nginx() {
  local prefix=$1 logging=$2 serving=$3 probe=$4
  mkdir -p "$prefix/logs" "$prefix/temp"
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    cat >"$prefix/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $prefix/logs/error.log;
pid $prefix/nginx.pid;
events { worker_connections 64; }
http {
  $logging
  sendfile on;
  client_body_temp_path $prefix/temp;
  proxy_temp_path $prefix/temp;
  fastcgi_temp_path $prefix/temp;
  uwsgi_temp_path $prefix/temp;
  scgi_temp_path $prefix/temp;
  server {
    listen 127.0.0.1:$port;
    $serving
  }
}
CONF
    nginx -p "$prefix" -c "$prefix/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
      curl --silent --fail --output /dev/null "http://127.0.0.1:$port/$probe" \
        --range 0-0 && return 0
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_nginx
  done
  echo "$(basename "$0"): nginx did not start" >&2
  exit 1
}

# Each measured command runs in a process group of its own, in the
# background, so an interrupt reaches the script at once and ends the
# command's children too.
job_pid=
run_job() {
  setsid "$@" &
  job_pid=$!
  local code=0
  wait "$job_pid" || code=$?
  job_pid=
  return "$code"
}

# Ends the measured command, nginx and the virtual display, whichever runs.
package_bench_stop() {
  if [[ -n $job_pid ]]; then
    kill -- "-$job_pid" 2>/dev/null || true
    wait "$job_pid" 2>/dev/null || true
  fi
  stop_nginx
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

microseconds() { printf '%s' "${EPOCHREALTIME/[.,]/}"; }

# Seconds since the microseconds() value $1, to the millisecond.
seconds_since() {
  awk -v us=$(($(microseconds) - $1)) 'BEGIN { printf "%.3f", us / 1e6 }'
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
