# Sourced by ./play, ./test and .ci/run: `need_packages NAME...` installs the Debian
# packages among NAME that are missing, with apt-get when run as root, and
# otherwise prints the commands to run and exits. It prints to standard error
# only, so a caller's standard output stays its own.
need_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    if [ "$(id -u)" -eq 0 ]; then
        if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } >&2; then
            echo "Could not install the packages: ${missing[*]}" >&2
            exit 1
        fi
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}
