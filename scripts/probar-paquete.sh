#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Proves the Debian package on a clean Debian 12: builds dist/tesmivar_*.deb and checks it with
# lintian (scripts/paquete.sh, which stops here on any lintian error or warning), installs it with `apt install ./tesmivar_*.deb` in a fresh copy of a minimal bookworm chroot,
# then opens a folder with the installed desktop entry's Exec line, as a file manager's "Abrir con
# Tesmivar" does, searches it by typing a word and pressing BUSCAR, and writes the screenshot
# docs/linux-carpeta.png.
# Not part of the test command: it downloads about 200 MB and takes minutes. Needs root (chroot,
# mount). The chroot is made once with debootstrap and kept in /var/cache/tesmivar/bookworm
# (TESMIVAR_CHROOT to put it elsewhere); each run installs into a copy removed at the end, and
# the packages apt downloads are kept beside it for the next run.
# The virtual display runs outside the chroot, which reaches it through X's abstract socket: the
# chroot shares this machine's network namespace, so no folder of this machine is mounted in it
# for the display, and it holds nothing but Debian's minimal system and what the package brings.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
base=${TESMIVAR_CHROOT:-/var/cache/tesmivar/bookworm}
ancho=1600
alto=1000
captura_fallida="$raiz/build-paquete/captura-fallida.png"
palabra="horario"

[ "$(id -u)" -eq 0 ] || { echo "probar-paquete.sh: hace falta ser root (chroot, mount)" >&2; exit 1; }
bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed" ||
  apt-get install -y -q --no-install-recommends debootstrap
bash "$raiz/scripts/paquete.sh"
paquetes=("$raiz"/dist/tesmivar_*_amd64.deb)
paquete=${paquetes[-1]}

# The Debian mirror this machine uses, so that the chroot gets the same packages.
espejo_de() {
  { grep -hoE "https?://[^ ]+/$1/?( |\$)" /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true; } |
    head -n 1 | tr -d ' '
}
espejo=$(espejo_de debian)
espejo=${espejo:-http://deb.debian.org/debian}
espejo_seguridad=$(espejo_de debian-security)
espejo_seguridad=${espejo_seguridad:-http://deb.debian.org/debian-security}

# Runs a step and tells how long it took, on the script's own output even when the step's goes
# to a log.
exec 4>&1
cronometro() { local inicio=$SECONDS; "$@"; echo "  ($((SECONDS - inicio)) s)" >&4; }

if [ ! -x "$base/usr/bin/apt" ]; then
  echo "== debootstrap bookworm en $base, desde $espejo"
  rm -rf --one-file-system "$base.nuevo"
  mkdir -p "$(dirname "$base")"
  cronometro debootstrap --variant=minbase bookworm "$base.nuevo" "$espejo" >/dev/null
  mv "$base.nuevo" "$base"
fi

empezar
sistema=$(mktemp -d -p "$(dirname "$base")" prueba.XXXXXX)
al_terminar() {
  # Tesmivar runs inside the copy: it must be gone before the copy's mounts are.
  wait 2>/dev/null || true
  for m in var/cache/apt/archives proc; do
    if mountpoint -q "$sistema/$m"; then umount "$sistema/$m"; fi
  done
  # Never into a folder still mounted from this machine.
  rm -rf --one-file-system "$sistema"
}
echo "== copia limpia del chroot"
cronometro cp -a "$base/." "$sistema/"
chmod 0755 "$sistema"
cat >"$sistema/etc/apt/sources.list" <<FIN
deb $espejo bookworm main
deb $espejo bookworm-updates main
deb $espejo_seguridad bookworm-security main
FIN
cp /etc/resolv.conf "$sistema/etc/resolv.conf"
mount -t proc proc "$sistema/proc"
mkdir -p "$base.apt/partial"
mount --bind "$base.apt" "$sistema/var/cache/apt/archives"
cp "$paquete" "$sistema/tmp/"

echo "== apt install ./${paquete##*/}"
en_chroot() { chroot "$sistema" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
cronometro en_chroot apt-get update -q >"$trabajo/apt.log" || fallo "apt-get update: $(tail "$trabajo/apt.log")"
# Unlike apt-get, apt deletes what it downloaded once installed; the next run wants it.
cronometro en_chroot sh -c "cd /tmp && apt install -y -q -o APT::Keep-Downloaded-Packages=true ./${paquete##*/}" >>"$trabajo/apt.log" 2>&1 ||
  fallo "apt install: $(tail -n 20 "$trabajo/apt.log")"
cp "$trabajo/apt.log" "$raiz/build-paquete/apt-chroot.log"
grep -E '^[0-9]+ upgraded' "$trabajo/apt.log" | tail -n 1
# What Debian asks of a package beside the program, where dpkg put it.
for f in usr/share/doc/tesmivar/copyright usr/share/doc/tesmivar/changelog.gz \
  usr/share/man/man1/tesmivar.1.gz usr/share/man/es/man1/tesmivar.1.gz usr/share/man/man1/tesmivar-carpeta.1.gz; do
  [ -e "$sistema/$f" ] || fallo "the installed package has no /$f"
done

# A person's folder whose name has spaces, and a small site in it.
en_chroot useradd --create-home --shell /bin/sh ana
carpeta="/home/ana/Mis páginas/-web de la panadería"
mkdir -p "$sistema$carpeta/blog"
printf '<h1>Panadería Sol</h1>\n<p>Nuestro horario: de lunes a sábado.</p>\n' >"$sistema$carpeta/index.html"
printf 'Contacto\nhorario de verano: solo mañanas\n' >"$sistema$carpeta/contacto.txt"
printf '<p>El horario cambia en agosto.</p>\n<p>Horario de invierno: todo el día.</p>\n' >"$sistema$carpeta/blog/verano.html"
printf 'body { color: #4a3b2a; }\n' >"$sistema$carpeta/estilos.css"
chroot "$sistema" chown -R ana:ana /home/ana

# The display runs here; the chroot reaches it through X's abstract socket.
abrir_pantalla

# The installed entry's Exec line, with %f replaced by the folder as one argument and no shell,
# as desktops run it. chroot, env and the launcher each exec the next, so $! is Tesmivar itself.
entrada=("$sistema"/usr/share/applications/*.desktop)
read -ra exec_partes <<<"$(sed -n 's/^Exec=//p' "${entrada[0]}")"
for i in "${!exec_partes[@]}"; do [ "${exec_partes[$i]}" = "%f" ] && exec_partes[$i]=$carpeta; done
echo "== ${entrada[0]##*/}: ${exec_partes[*]}"
chroot --userspec=ana:ana "$sistema" env -i PATH=/usr/bin:/bin HOME=/home/ana LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp "${exec_partes[@]}" >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
tesmivar=$!
esperar_ventana 100
[ "$(readlink "/proc/$tesmivar/cwd")" = "$sistema$carpeta" ] ||
  fallo "Tesmivar started in $(readlink "/proc/$tesmivar/cwd"), not in the folder"
echo "Tesmivar (pid $tesmivar) runs in «$carpeta»"
sleep 0.5

# The word, in the folder and its subfolders.
llenar_formulario "$palabra"
pulsar_buscar
# The report's line numbers are #28a745.
reporte() { local w _; read -r w _ <<<"$(caja_de_color '#28a745' 1)"; [ "${w:-0}" -gt 0 ]; }
esperar reporte || fallo "no report after BUSCAR (see build-paquete/captura-fallida.png)"
apartar_raton
sleep 0.5
captura "$raiz/docs/linux-carpeta.png"
echo "docs/linux-carpeta.png written (${ancho}x${alto})"
