#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader hears at the end of a pass, from outside the program.

Listens on the accessibility bus (AT-SPI, as Orca does), starts Tesmivar in a folder, types the
search text, goes with Tab to BUSCAR and presses Enter, as a person would with xdotool. Then it
waits for the control that has the keyboard to change its description to the pass's summary, and
for a notification that says it; then once more, for a second pass that ends the same way. The
events heard from the program after the first Enter are written to the log.
Run by anuncio_test.sh, inside the display and buses it starts.

  anuncio_atspi.py PROGRAMA CARPETA TEXTO RESUMEN REGISTRO [--esperar-lector]
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TIPOS = (
    "object:property-change:accessible-description",
    "object:property-change:accessible-name",
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:showing",
)
# How long a step may take, in seconds: the first window, a key, the whole pass.
PLAZO_VENTANA = 30
PLAZO_TECLA = 5
PLAZO_PASADA = 30
# A screen reader reads its queue of events after they come; one that is behind takes two shows
# of the notification as one, and one told to quit loses what it has not read yet.
PAUSA_LECTOR = 2

eventos = []


def leer(obj, pregunta):
    try:
        return pregunta(obj) or ""
    except GLib.Error:
        return "(no responde)"


def al_evento(evento):
    fuente = evento.source
    if leer(fuente, lambda o: o.get_application().get_name()) != "tesmivar":
        return
    dato = evento.any_data
    if isinstance(dato, Atspi.Accessible):
        dato = "el objeto %r" % leer(dato, Atspi.Accessible.get_name)
    eventos.append(
        {
            "tipo": evento.type,
            "detalle": evento.detail1,
            "papel": leer(fuente, Atspi.Accessible.get_role_name),
            "nombre": leer(fuente, Atspi.Accessible.get_name),
            "descripcion": leer(fuente, Atspi.Accessible.get_description),
            "dato": dato,
        }
    )


def esperar(condicion, plazo):
    """Runs the bus's events until `condicion` gives something, for at most `plazo` seconds."""
    contexto = GLib.MainContext.default()
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        while contexto.pending():
            contexto.iteration(False)
        hallado = condicion()
        if hallado:
            return hallado
        time.sleep(0.05)
    return None


def foco_desde(desde):
    """The last control that took the keyboard after event number `desde`."""
    for e in reversed(eventos[desde:]):
        if e["tipo"] == "object:state-changed:focused" and e["detalle"] == 1:
            return e
    return None


def lector_escuchando():
    """True once another listener (a screen reader started before) hears notifications show."""
    sesion = Gio.bus_get_sync(Gio.BusType.SESSION)
    direccion = sesion.call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None, 0, -1
    ).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        direccion,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    )
    registrados = bus.call_sync(
        "org.a11y.atspi.Registry",
        "/org/a11y/atspi/registry",
        "org.a11y.atspi.Registry",
        "GetRegisteredEvents",
        None,
        None,
        0,
        -1,
    ).unpack()[0]
    bus.close_sync()
    # Named as on the bus: "Object:StateChanged:Showing".
    return any(tipo.lower() == "object:statechanged:showing" for _, tipo in registrados)


def oido(desde, foco, resumen):
    """The description change of `foco` and the notification, both saying `resumen`, after
    event number `desde`."""
    nuevos = eventos[desde:]
    descrito = [
        e
        for e in nuevos
        if e["tipo"] == "object:property-change:accessible-description"
        and e["nombre"] == foco
        and e["descripcion"] == resumen
    ]
    notificado = [
        e
        for e in nuevos
        if e["tipo"] == "object:state-changed:showing"
        and e["detalle"] == 1
        and e["papel"] == "notification"
        and e["nombre"] == resumen
    ]
    return (descrito[-1], notificado[-1]) if descrito and notificado else None


def escribir(registro, desde):
    with open(registro, "w", encoding="utf-8") as f:
        for e in eventos[desde:]:
            f.write(repr(e) + "\n")


def tecla(*teclas):
    subprocess.run(["xdotool", "key", "--delay", "100", *teclas], check=True)


def fallar(motivo, registro, desde=0):
    """Stops with `motivo`, leaving in `registro` the events heard after number `desde`."""
    escribir(registro, desde)
    print("FALLO: " + motivo, file=sys.stderr)
    print("eventos en " + registro, file=sys.stderr)
    sys.exit(1)


def main():
    programa, carpeta, texto, resumen, registro = sys.argv[1:6]
    con_lector = "--esperar-lector" in sys.argv[6:]
    if con_lector:
        if not esperar(lector_escuchando, PLAZO_VENTANA):
            fallar("el lector de pantalla no empezó a escuchar", registro)

    oyente = Atspi.EventListener.new(al_evento)
    for tipo in TIPOS:
        oyente.register(tipo)

    entorno = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
    entorno.pop("WAYLAND_DISPLAY", None)
    ventana = subprocess.Popen([programa], cwd=carpeta, env=entorno)
    try:
        # The window opens with the keyboard in the search field.
        campo = esperar(lambda: foco_desde(0), PLAZO_VENTANA)
        if not campo or campo["nombre"] != "Texto a buscar":
            fallar("la ventana no dio el teclado al campo de búsqueda: %r" % campo, registro)
        subprocess.run(["xdotool", "type", "--delay", "50", texto], check=True)

        # Enter in the field does nothing: Tab to BUSCAR, one control at a time.
        for _ in range(12):
            antes = len(eventos)
            tecla("Tab")
            control = esperar(lambda: foco_desde(antes), PLAZO_TECLA)
            if not control:
                fallar("Tab no movió el teclado", registro)
            if control["nombre"] == "BUSCAR":
                break
        else:
            fallar("Tab no llegó a BUSCAR", registro)
        if con_lector:
            # Else it may read BUSCAR's arrival only once the pass has described it.
            esperar(lambda: False, PAUSA_LECTOR)

        # Twice: a second pass that ends as the first did is told again.
        desde_intro = len(eventos)
        for vuelta in (1, 2):
            desde = len(eventos)
            tecla("Return")
            hallado = esperar(lambda: oido(desde, control["nombre"], resumen), PLAZO_PASADA)
            if not hallado:
                fallar("no se oyó «%s» al terminar la pasada %d" % (resumen, vuelta), registro, desde_intro)
            # Whatever else follows the pass's end is heard too.
            esperar(lambda: False, PAUSA_LECTOR if con_lector else 0.2)
        escribir(registro, desde_intro)
        descrito, notificado = hallado
        print("foco: %s «%s», descripción «%s»" % (descrito["papel"], descrito["nombre"], descrito["descripcion"]))
        print("notificación: «%s»" % notificado["nombre"])
    finally:
        ventana.terminate()
        ventana.wait(timeout=10)


if __name__ == "__main__":
    main()
