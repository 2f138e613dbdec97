"""Display texts of the console, in CASTELLANO, ENGLISH, FRANCAIS, GERMAN.

Written for the synthetic language table (see gen_payloads.py). Texts are
Python strings encoded to code page 437 by the generator; "\x01" and "\x02"
are the desk's fader-up and fader-down marks, "\x1a" its right arrow.
German uses "ss" for sharp s: code 0xE1 is a small numeral in our font.
"""

# Message 0 and 1 are fixed; message 170 is empty in every language.
LANGUAGE_NAMES = ("CASTELLANO", "ENGLISH", "FRANCAIS", "GERMAN")
FIRST_MESSAGE = (
    "Error. Cola de mensajes llena",
    "Warning. Message dispatcher full",
    "Erreur. Trop de commandes",
    "Warnung. Der Speicher f\u00fcr Infotexte ist voll",
)

# Hand-written messages 2 onwards.
MESSAGES = [
    ("Memoria %u grabada", "Cue %u recorded", "M\u00e9moire %u enregistr\u00e9e", "Cue %u gespeichert"),
    ("Memoria %u actualizada", "Cue %u updated", "M\u00e9moire %u mise \u00e0 jour", "Cue %u aktualisiert"),
    ("\u00bfSobrescribir memoria %u?\n\x01 ENTER = s\u00ed   \x1a = no",
     "Overwrite cue %u?\n\x01 ENTER = yes   \x1a = no",
     "\u00c9craser la m\u00e9moire %u ?\n\x01 ENTER = oui   \x1a = non",
     "Cue %u \u00fcberschreiben?\n\x01 ENTER = ja   \x1a = nein"),
    ("GO: lanzar memoria siguiente", "GO: run next cue", "GO : lancer la m\u00e9moire suivante", "GO: n\u00e4chste Cue starten"),
    ("PAUSA: transici\u00f3n detenida", "PAUSE: fade halted", "PAUSE : transfert arr\u00eat\u00e9", "PAUSE: \u00dcberblendung angehalten"),
    ("Tiempo de subida %u.%u s", "Fade in time %u.%u s", "Temps de mont\u00e9e %u.%u s", "Einblendzeit %u.%u s"),
    ("Tiempo de bajada %u.%u s", "Fade out time %u.%u s", "Temps de descente %u.%u s", "Ausblendzeit %u.%u s"),
    ("Retardo %u.%u s", "Delay %u.%u s", "Retard %u.%u s", "Verz\u00f6gerung %u.%u s"),
    ("Fader %u sin asignar", "Fader %u not assigned", "Fader %u non affect\u00e9", "Fader %u nicht belegt"),
    ("Fader %u: subir a cero antes de tomar control\n\x01 mover fader hasta el nivel actual",
     "Fader %u: bring to zero before taking control\n\x01 move the fader to the current level",
     "Fader %u : ramener \u00e0 z\u00e9ro avant de reprendre la main\n\x01 amener le fader au niveau actuel",
     "Fader %u: vor \u00dcbernahme auf Null ziehen\n\x01 Fader auf den aktuellen Pegel bewegen"),
    ("Gran master al %u%%", "Grand master at %u%%", "Grand master \u00e0 %u%%", "Grand Master auf %u%%"),
    ("BLACKOUT activo\nTodas las salidas a cero", "BLACKOUT active\nAll outputs at zero",
     "BLACKOUT actif\nToutes les sorties \u00e0 z\u00e9ro", "BLACKOUT aktiv\nAlle Ausg\u00e4nge auf Null"),
    ("Canal %u a nivel %u%%", "Channel %u at %u%%", "Circuit %u \u00e0 %u%%", "Kanal %u auf %u%%"),
    ("Canal %u fuera de rango (1-%u)", "Channel %u out of range (1-%u)", "Circuit %u hors limites (1-%u)", "Kanal %u ausserhalb des Bereichs (1-%u)"),
    ("Direcci\u00f3n DMX %u ya usada por el aparato %u", "DMX address %u already used by fixture %u",
     "Adresse DMX %u d\u00e9j\u00e0 utilis\u00e9e par le projecteur %u", "DMX-Adresse %u schon von Ger\u00e4t %u belegt"),
    ("Universo DMX %u: sin se\u00f1al de entrada", "DMX universe %u: no input signal",
     "Univers DMX %u : pas de signal d'entr\u00e9e", "DMX-Universum %u: kein Eingangssignal"),
    ("Universo DMX %u: salida activada", "DMX universe %u: output enabled",
     "Univers DMX %u : sortie activ\u00e9e", "DMX-Universum %u: Ausgang eingeschaltet"),
    ("Universo DMX %u: salida desactivada", "DMX universe %u: output disabled",
     "Univers DMX %u : sortie d\u00e9sactiv\u00e9e", "DMX-Universum %u: Ausgang ausgeschaltet"),
    ("Patch: aparato %u \x1a universo %u, direcci\u00f3n %u", "Patch: fixture %u \x1a universe %u, address %u",
     "Patch : projecteur %u \x1a univers %u, adresse %u", "Patch: Ger\u00e4t %u \x1a Universum %u, Adresse %u"),
    ("Patch por defecto: 1 canal = 1 dimmer\n\u00bfAplicar? \x01 ENTER = s\u00ed   \x1a = no",
     "Default patch: 1 channel = 1 dimmer\nApply? \x01 ENTER = yes   \x1a = no",
     "Patch par d\u00e9faut : 1 circuit = 1 gradateur\nAppliquer ? \x01 ENTER = oui   \x1a = non",
     "Standard-Patch: 1 Kanal = 1 Dimmer\nAnwenden? \x01 ENTER = ja   \x1a = nein"),
    ("Llavero USB no encontrado\nInserte el llavero en el puerto USB", "USB stick not found\nInsert the stick into the USB port",
     "Cl\u00e9 USB introuvable\nIns\u00e9rez la cl\u00e9 dans le port USB", "USB-Stick nicht gefunden\nStick in den USB-Anschluss stecken"),
    ("Llavero USB protegido contra escritura", "USB stick is write protected", "Cl\u00e9 USB prot\u00e9g\u00e9e en \u00e9criture", "USB-Stick ist schreibgesch\u00fctzt"),
    ("Llavero USB lleno", "USB stick full", "Cl\u00e9 USB pleine", "USB-Stick voll"),
    ("Leyendo llavero USB...", "Reading USB stick...", "Lecture de la cl\u00e9 USB...", "USB-Stick wird gelesen..."),
    ("Escribiendo llavero USB...", "Writing USB stick...", "\u00c9criture sur la cl\u00e9 USB...", "USB-Stick wird beschrieben..."),
    ("Fichero %s da\u00f1ado", "File %s is damaged", "Fichier %s endommag\u00e9", "Datei %s ist besch\u00e4digt"),
    ("Fichero de espect\u00e1culo de otra versi\u00f3n\n\u00bfConvertir? \x01 ENTER = s\u00ed   \x1a = no",
     "Show file from another version\nConvert? \x01 ENTER = yes   \x1a = no",
     "Fichier de spectacle d'une autre version\nConvertir ? \x01 ENTER = oui   \x1a = non",
     "Showdatei einer anderen Version\nKonvertieren? \x01 ENTER = ja   \x1a = nein"),
    ("Espect\u00e1culo cargado: %s", "Show loaded: %s", "Spectacle charg\u00e9 : %s", "Show geladen: %s"),
    ("Espect\u00e1culo guardado: %s", "Show saved: %s", "Spectacle sauvegard\u00e9 : %s", "Show gesichert: %s"),
    ("\u00bfBorrar todo el espect\u00e1culo?\nSe pierden memorias, patch y paletas\n\x01 ENTER = s\u00ed   \x1a = no",
     "Clear the whole show?\nCues, patch and palettes will be lost\n\x01 ENTER = yes   \x1a = no",
     "Effacer tout le spectacle ?\nM\u00e9moires, patch et palettes seront perdus\n\x01 ENTER = oui   \x1a = non",
     "Ganze Show l\u00f6schen?\nCues, Patch und Paletten gehen verloren\n\x01 ENTER = ja   \x1a = nein"),
    ("Memoria interna: %u%% libre", "Internal memory: %u%% free", "M\u00e9moire interne : %u%% libre", "Interner Speicher: %u%% frei"),
    ("Bater\u00eda de la memoria baja\nGuarde el espect\u00e1culo en el llavero USB",
     "Memory backup battery low\nSave the show to the USB stick",
     "Pile de sauvegarde faible\nSauvez le spectacle sur la cl\u00e9 USB",
     "Pufferbatterie schwach\nShow auf USB-Stick sichern"),
    ("Reloj de la consola parado", "Desk clock stopped", "Horloge du pupitre arr\u00eat\u00e9e", "Pultuhr angehalten"),
    ("Fecha y hora: %s", "Date and time: %s", "Date et heure : %s", "Datum und Uhrzeit: %s"),
    ("Modo de edici\u00f3n", "Edit mode", "Mode \u00e9dition", "Editiermodus"),
    ("Modo directo (LIVE)", "Live mode", "Mode direct (LIVE)", "Live-Modus"),
    ("Modo ciego (BLIND)\nLos cambios no salen al escenario", "Blind mode\nChanges do not go on stage",
     "Mode aveugle (BLIND)\nLes modifications ne sortent pas sur sc\u00e8ne", "Blind-Modus\n\u00c4nderungen gehen nicht auf die B\u00fchne"),
    ("Teclado bloqueado. Pulse SHIFT+ESC 3 s", "Keyboard locked. Hold SHIFT+ESC 3 s",
     "Clavier verrouill\u00e9. Maintenir SHIFT+ESC 3 s", "Tastatur gesperrt. SHIFT+ESC 3 s halten"),
    ("Teclado desbloqueado", "Keyboard unlocked", "Clavier d\u00e9verrouill\u00e9", "Tastatur entsperrt"),
    ("Tecla %s atascada", "Key %s stuck", "Touche %s bloqu\u00e9e", "Taste %s klemmt"),
    ("Calibrando faders...\nNo toque los faders", "Calibrating faders...\nDo not touch the faders",
     "Calibrage des faders...\nNe touchez pas les faders", "Fader werden kalibriert...\nFader nicht ber\u00fchren"),
    ("Rueda %u: %s", "Wheel %u: %s", "Roue %u : %s", "Rad %u: %s"),
    ("Intensidad", "Intensity", "Intensit\u00e9", "Helligkeit"),
    ("Color", "Colour", "Couleur", "Farbe"),
    ("Gobo", "Gobo", "Gobo", "Gobo"),
    ("Foco y zoom", "Focus and zoom", "Focus et zoom", "Fokus und Zoom"),
    ("Pan/Tilt invertidos en aparato %u", "Pan/Tilt swapped on fixture %u", "Pan/Tilt invers\u00e9s sur projecteur %u", "Pan/Tilt getauscht bei Ger\u00e4t %u"),
    ("Aparato %u: l\u00e1mpara apagada\n\x02 Encender con LAMP ON", "Fixture %u: lamp off\n\x02 Strike with LAMP ON",
     "Projecteur %u : lampe \u00e9teinte\n\x02 Allumer avec LAMP ON", "Ger\u00e4t %u: Lampe aus\n\x02 Mit LAMP ON z\u00fcnden"),
    ("Aparato %u: reset enviado", "Fixture %u: reset sent", "Projecteur %u : reset envoy\u00e9", "Ger\u00e4t %u: Reset gesendet"),
    ("RDM: %u aparatos encontrados", "RDM: %u fixtures found", "RDM : %u projecteurs trouv\u00e9s", "RDM: %u Ger\u00e4te gefunden"),
    ("Ethernet: direcci\u00f3n IP %s", "Ethernet: IP address %s", "Ethernet : adresse IP %s", "Ethernet: IP-Adresse %s"),
    ("Ethernet: cable desconectado", "Ethernet: cable unplugged", "Ethernet : c\u00e2ble d\u00e9branch\u00e9", "Ethernet: Kabel nicht gesteckt"),
    ("Art-Net: universo %u en conflicto con el nodo %s", "Art-Net: universe %u clashes with node %s",
     "Art-Net : univers %u en conflit avec le noeud %s", "Art-Net: Universum %u kollidiert mit Knoten %s"),
    ("MIDI: nota %u \x1a memoria %u", "MIDI: note %u \x1a cue %u", "MIDI : note %u \x1a m\u00e9moire %u", "MIDI: Note %u \x1a Cue %u"),
    ("C\u00f3digo de tiempo perdido en %s", "Timecode lost at %s", "Timecode perdu \u00e0 %s", "Timecode verloren bei %s"),
    ("Remote %u conectado a KX-LINK", "Remote %u connected to KX-LINK", "Remote %u connect\u00e9 \u00e0 KX-LINK", "Remote %u an KX-LINK angeschlossen"),
    ("KX-LINK: perif\u00e9rico %u no responde", "KX-LINK: peripheral %u does not answer",
     "KX-LINK : p\u00e9riph\u00e9rique %u ne r\u00e9pond pas", "KX-LINK: Peripherieger\u00e4t %u antwortet nicht"),
    ("Receiver: canal de radio %u", "Receiver: radio channel %u", "Receiver : canal radio %u", "Receiver: Funkkanal %u"),
    ("Vexpod: c\u00f3digo de tiempo %s", "Vexpod: timecode %s", "Vexpod : timecode %s", "Vexpod: Timecode %s"),
    ("Versi\u00f3n del programa %s", "Software version %s", "Version du logiciel %s", "Softwareversion %s"),
    ("Versi\u00f3n del Vinculum %s", "Vinculum version %s", "Version Vinculum %s", "Vinculum-Version %s"),
    ("Actualizaci\u00f3n del programa en curso\nNo apague la consola", "Software update in progress\nDo not switch off the desk",
     "Mise \u00e0 jour du logiciel en cours\nN'\u00e9teignez pas le pupitre", "Software-Update l\u00e4uft\nPult nicht ausschalten"),
    ("Temperatura interna alta: %u \u00b0C\nCompruebe el ventilador", "Internal temperature high: %u \u00b0C\nCheck the fan",
     "Temp\u00e9rature interne \u00e9lev\u00e9e : %u \u00b0C\nV\u00e9rifiez le ventilateur", "Innentemperatur hoch: %u \u00b0C\nL\u00fcfter pr\u00fcfen"),
    ("Pantalla externa no detectada", "External screen not detected", "\u00c9cran externe non d\u00e9tect\u00e9", "Externer Bildschirm nicht erkannt"),
    ("Idioma: %s", "Language: %s", "Langue : %s", "Sprache: %s"),
    ("\u00a1Atenci\u00f3n! Operaci\u00f3n no reversible", "Warning! This cannot be undone", "Attention ! Op\u00e9ration irr\u00e9versible", "Achtung! Nicht r\u00fcckg\u00e4ngig zu machen"),
    ("Operaci\u00f3n cancelada", "Operation cancelled", "Op\u00e9ration annul\u00e9e", "Vorgang abgebrochen"),
    ("Hecho", "Done", "Termin\u00e9", "Fertig"),
]

# Objects of the desk, as they stand inside a sentence and at its start.
OBJECTS = [
    ("lista de memorias", "cue list", "liste de m\u00e9moires", "Cueliste"),
    ("memoria", "cue", "m\u00e9moire", "Cue"),
    ("secuencia", "chase", "chenillard", "Lauflicht"),
    ("submaster", "submaster", "submaster", "Submaster"),
    ("grupo", "group", "groupe", "Gruppe"),
    ("paleta", "palette", "palette", "Palette"),
    ("efecto", "effect", "effet", "Effekt"),
    ("macro", "macro", "macro", "Makro"),
    ("espect\u00e1culo", "show", "spectacle", "Show"),
    ("patch", "patch", "patch", "Patch"),
    ("preset", "preset", "preset", "Preset"),
    ("p\u00e1gina de faders", "fader page", "page de faders", "Faderseite"),
    ("aparato", "fixture", "projecteur", "Scheinwerfer"),
    ("canal", "channel", "circuit", "Kanal"),
    ("universo DMX", "DMX universe", "univers DMX", "DMX-Universum"),
    ("escena", "scene", "sc\u00e8ne", "Szene"),
    ("biblioteca de aparatos", "fixture library", "biblioth\u00e8que de projecteurs", "Ger\u00e4tebibliothek"),
    ("lista de c\u00f3digo de tiempo", "timecode list", "liste timecode", "Timecode-Liste"),
    ("instant\u00e1nea", "snapshot", "instantan\u00e9", "Momentaufnahme"),
    ("curva de dimmer", "dimmer curve", "courbe de gradateur", "Dimmerkurve"),
]


def _cap(text):
    return text[:1].upper() + text[1:]


# Message forms for every object; {o} inside a sentence, {O} at its start.
TEMPLATES = [
    ("\u00bfBorrar {o}?\nLos datos borrados no se recuperan\n\x01 ENTER = s\u00ed   \x1a = no",
     "Delete {o}?\nDeleted data cannot be recovered\n\x01 ENTER = yes   \x1a = no",
     "Effacer : {o} ?\nLes donn\u00e9es effac\u00e9es sont perdues\n\x01 ENTER = oui   \x1a = non",
     "{O} l\u00f6schen?\nGel\u00f6schte Daten lassen sich nicht wiederherstellen\n\x01 ENTER = ja   \x1a = nein"),
    ("{O}: memoria llena\nBorre datos o guarde en el llavero USB",
     "{O}: memory full\nDelete data or save to the USB stick",
     "{O} : m\u00e9moire pleine\nEffacez des donn\u00e9es ou sauvez sur la cl\u00e9 USB",
     "{O}: Speicher voll\nBitte Daten l\u00f6schen oder die Show auf den USB-Stick sichern"),
    ("Copiar {o}\nDestino \x1a teclee el n\u00famero y pulse ENTER\nESC cancela la copia",
     "Copy {o}\nTarget \x1a type the number and press ENTER\nESC cancels the copy",
     "Copier : {o}\nDestination \x1a tapez le num\u00e9ro puis ENTER\nESC annule la copie",
     "{O} kopieren\nZiel \x1a Nummer eingeben und ENTER dr\u00fccken\nESC bricht das Kopieren ab"),
    ("{O} %u no existe\nCompruebe el n\u00famero e int\u00e9ntelo de nuevo",
     "{O} %u does not exist\nCheck the number and try again",
     "{O} %u : introuvable\nV\u00e9rifiez le num\u00e9ro et recommencez",
     "{O} %u nicht vorhanden\nBitte die Nummer pr\u00fcfen und erneut versuchen"),
    ("Guardando {o} en el llavero USB\n\x02 Espere, no quite el llavero",
     "Saving {o} to the USB stick\n\x02 Wait, do not remove the stick",
     "Sauvegarde : {o} sur la cl\u00e9 USB\n\x02 Patientez, ne retirez pas la cl\u00e9",
     "{O} wird auf USB-Stick gesichert\n\x02 Bitte warten, Stick nicht abziehen"),
]


def template_messages():
    out = []
    for template in TEMPLATES:
        for obj in OBJECTS:
            out.append(tuple(t.replace("{o}", o).replace("{O}", _cap(o)) for t, o in zip(template, obj)))
    return out


# Second lines that the generator adds to single-line texts so that each
# language reaches its fixed total; the rest is made up with trailing blanks
# that clear the display line.
HINT_LINES = (
    "\nPulse ENTER para continuar",
    "\nPress ENTER to continue",
    "\nAppuyez sur ENTER pour continuer",
    "\nENTER dr\u00fccken, um fortzufahren",
)
