// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// lento: a read-only FUSE passthrough of a folder that waits a fixed time in every call it
// answers, as a share across a network answers each request a round trip later. For the
// benchmark only: it shows how a pass and the peers fare where every stat, open, listing and
// read has to wait, which a local disk never shows.
//
//   lento MILISEGUNDOS ORIGEN PUNTO [opciones de FUSE]
//
// Mounts ORIGEN on PUNTO (needs root, or fusermount3) and goes to the background once mounted;
// `umount PUNTO` ends it. As a network file system client does, the kernel keeps names and
// attributes for a minute and reads ahead; the share answers up to 64 calls at once.
// Build: cc -O2 lento.c -o lento $(pkg-config --cflags --libs fuse3)
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static struct timespec espera;
static int origen = -1;

static void esperar(void)
{
    struct timespec resto = espera;
    while (nanosleep(&resto, &resto) != 0 && errno == EINTR) {
    }
}

// FUSE names every path from the mount's root ("/", "/a/b"); the origin's own calls take them
// relative to its folder.
static const char* relativa(const char* ruta) { return ruta[1] ? ruta + 1 : "."; }

static void* iniciar(struct fuse_conn_info* conexion, struct fuse_config* config)
{
    config->entry_timeout = config->attr_timeout = config->negative_timeout = 60;
    config->use_ino = 1;
    // Every listing carries the attributes, not only a folder's first: the names it gives are then
    // known without a lookup each, which the kernel would make one at a time in each folder.
    conexion->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    // The kernel lets 12 reads ahead wait at once by default, fewer than a share takes.
    conexion->max_background = 64;
    conexion->congestion_threshold = 48;
    return NULL;
}

static int atributos(const char* ruta, struct stat* st, struct fuse_file_info* fi)
{
    esperar();
    const int r = fi ? fstat((int)fi->fh, st) : fstatat(origen, relativa(ruta), st, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

static int leer_enlace(const char* ruta, char* destino, size_t largo)
{
    esperar();
    const ssize_t n = readlinkat(origen, relativa(ruta), destino, largo - 1);
    if (n < 0)
        return -errno;
    destino[n] = '\0';
    return 0;
}

// A listing goes in as many calls as the kernel asks for, each from where the last one stopped,
// so that each of them waits. When the kernel asks for the attributes too, each entry carries
// them, as a network share's listing does: one wait for the lot, not one per name.
struct Listado {
    DIR* carpeta;
    struct dirent* pendiente;  // read, and not taken by the kernel's last buffer
    off_t posicion;
};

static int abrir_carpeta(const char* ruta, struct fuse_file_info* fi)
{
    esperar();
    const int d = openat(origen, relativa(ruta), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return -errno;
    struct Listado* l = calloc(1, sizeof *l);
    if (l == NULL || (l->carpeta = fdopendir(d)) == NULL) {
        close(d);
        free(l);
        return -ENOMEM;
    }
    fi->fh = (uintptr_t)l;
    return 0;
}

static int listar(const char* ruta, void* buffer, fuse_fill_dir_t anotar, off_t desde, struct fuse_file_info* fi,
                  enum fuse_readdir_flags flags)
{
    (void)ruta;
    esperar();
    struct Listado* l = (struct Listado*)fi->fh;
    const int con_atributos = (flags & FUSE_READDIR_PLUS) != 0;
    if (desde != l->posicion) {
        seekdir(l->carpeta, desde);
        l->pendiente = NULL;
        l->posicion = desde;
    }
    for (;;) {
        if (l->pendiente == NULL && (l->pendiente = readdir(l->carpeta)) == NULL)
            break;
        struct stat st = {.st_ino = l->pendiente->d_ino, .st_mode = DTTOIF(l->pendiente->d_type)};
        enum fuse_fill_dir_flags con = 0;
        if (con_atributos && fstatat(dirfd(l->carpeta), l->pendiente->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            con = FUSE_FILL_DIR_PLUS;
        if (anotar(buffer, l->pendiente->d_name, &st, l->pendiente->d_off, con))
            break;
        l->posicion = l->pendiente->d_off;
        l->pendiente = NULL;
    }
    return 0;
}

static int cerrar_carpeta(const char* ruta, struct fuse_file_info* fi)
{
    (void)ruta;
    esperar();
    struct Listado* l = (struct Listado*)fi->fh;
    closedir(l->carpeta);
    free(l);
    return 0;
}

static int abrir(const char* ruta, struct fuse_file_info* fi)
{
    esperar();
    const int fd = openat(origen, relativa(ruta), (fi->flags & O_ACCMODE) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int leer(const char* ruta, char* destino, size_t largo, off_t desde, struct fuse_file_info* fi)
{
    (void)ruta;
    esperar();
    const ssize_t n = pread((int)fi->fh, destino, largo, desde);
    return n < 0 ? -errno : (int)n;
}

static int cerrar(const char* ruta, struct fuse_file_info* fi)
{
    (void)ruta;
    esperar();
    close((int)fi->fh);
    return 0;
}

static int estado_del_sistema(const char* ruta, struct statvfs* st)
{
    (void)ruta;
    esperar();
    return fstatvfs(origen, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations operaciones = {
    .init = iniciar,
    .getattr = atributos,
    .readlink = leer_enlace,
    .opendir = abrir_carpeta,
    .readdir = listar,
    .releasedir = cerrar_carpeta,
    .open = abrir,
    .read = leer,
    .release = cerrar,
    .statfs = estado_del_sistema,
};

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "uso: lento MILISEGUNDOS ORIGEN PUNTO [opciones de FUSE]\n");
        return 2;
    }
    const double ms = atof(argv[1]);
    espera.tv_sec = (time_t)(ms / 1000);
    espera.tv_nsec = (long)((ms - 1000.0 * (double)espera.tv_sec) * 1e6);
    origen = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (origen < 0) {
        perror(argv[2]);
        return 1;
    }
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[3];
    args[n++] = "-o";
    args[n++] = "ro,fsname=lento,subtype=lento,max_threads=64,max_idle_threads=64";
    for (int i = 4; i < argc && n < 63; ++i)
        args[n++] = argv[i];
    args[n] = NULL;
    return fuse_main(n, args, &operaciones, NULL);
}
