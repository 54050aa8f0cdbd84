#!/usr/bin/env python3
"""Writes the bubble game's menu screens: menus.ini (gui sections), the menu
items of package.txt (the block after the marker line) and menus.cmake (the
art the build generates). The output is kept in the tree; run this after a
change and commit what it writes."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = "# --- menus (written by make_menus.py) ---\n"

BUTTON_W, BUTTON_H = 220, 44
BX = (480 - BUTTON_W) // 2

labels = []  # (key, text, width, height)
def label(text, w=BUTTON_W, h=BUTTON_H):
    key = re.sub(r"[^a-z0-9_]", "", text.lower().replace(" ", "_")) or "blank"
    key = f"{key}_{w}x{h}"
    if all(l[0] != key for l in labels):
        labels.append((key, text, w, h))
    return key

signs = []  # (key, text, w, h, look)
def sign(text, w=320, h=70, look="sign"):
    key = "sign_" + (re.sub(r"[^a-z0-9_]", "", text.lower().replace(" ", "_")) or "blank") + f"_{w}x{h}"
    if all(s[0] != key for s in signs):
        signs.append((key, text, w, h, look))
    return key

ids = {}
def assign_ids():
    n = 1200500
    for key, *_ in labels:
        ids[key] = n
        n += 6
    n = 1201000
    for key, *_ in signs:
        ids[key] = n
        n += 2

sections = []  # (name, [(key, value)])

def button(name, x, y, text, w=BUTTON_W, h=BUTTON_H, play_sound=True):
    sections.append((name, [("rect", f"{x} {y} {w} {h}"), ("@label", label(text, w, h))] +
                     ([] if play_sound else [("play_sound", "0")])))

def window(name, title, extra=(), head=True):
    keys = [("background", "1200200"), ("ButtonsShowDelayTicks", "6"), ("BetweenButtonsTicks", "4")]
    if head and title:
        keys += [("@sign", sign(title)), ("head_rect", "80 60 320 70")]
    keys += list(extra)
    sections.append((name, keys))

def column(names_texts, y0=200, step=58):
    for i, (name, text) in enumerate(names_texts):
        button(name, BX, y0 + i * step, text)

# Main menu.
window("mainmenu_wnd", "ORBELLO")
column([("mainmenu_newgame_btn", "NEW GAME"), ("mainmenu_options_btn", "OPTIONS"),
        ("mainmenu_highscored_btn", "HIGH SCORES"), ("mainmenu_instructions_btn", "HELP"),
        ("mainmenu_back_btn", "QUIT")])
# New game: start; difficulty (three in one place); mode (two in one place); back.
window("newgame_wnd", "NEW GAME")
button("newgame_startgame_btn", BX, 200, "START")
for n, t in (("easy", "EASY"), ("medium", "MEDIUM"), ("hard", "HARD")):
    button(f"newgame_diff_{n}_btn", BX, 258, t, play_sound=False)
for n, t in (("classic", "CLASSIC"), ("puzzle", "PUZZLE")):
    button(f"newgame_gamemode_{n}_btn", BX, 316, t, play_sound=False)
button("newgame_back_btn", BX, 374, "BACK")
# Options: captions over the two bars, back.
window("options_wnd", "OPTIONS", [("sound_vol_rect", "140 250 200 24"), ("music_vol_rect", "140 350 200 24"),
                                  ("sound_vol_img", "@bar"), ("music_vol_img", "@bar"), ("vol_back_img", "@barback")])
button("options_sound_btn", BX, 200, "SOUND")
button("options_sound_empty_btn", BX, 200, "SOUND")
button("options_music_btn", BX, 300, "MUSIC")
button("options_music_empty_btn", BX, 300, "MUSIC")
button("options_back_btn", BX, 420, "BACK")
# High scores, classic and puzzle: five rows (names and scores over them), back.
for kind, title in (("classic", "CLASSIC SCORES"), ("puzzle", "PUZZLE SCORES")):
    window(f"hs_{kind}_wnd", title, [("showDelay", "150"), ("name_font", "@font"), ("name_font_alpha", "@font_a"),
                                     ("score_font", "@font"), ("score_font_alpha", "@font_a")])
    for i in range(5):
        button(f"hs_{kind}_{i + 1}_btn", 80, 160 + i * 54, "", w=320)
        sections.append((f"hs_{kind}_score{i + 1}", [("nameField", f"96 {170 + i * 54} 180 26"),
                                                      ("scoreField", f"290 {170 + i * 54} 100 26")]))
    button(f"hs_{kind}_back_btn", BX, 450, "BACK")
# Continue.
window("continue_wnd", "CONTINUE?")
column([("continue_continue_btn", "CONTINUE"), ("continue_menu_btn", "MENU"), ("continue_back_btn", "QUIT")])
# Name entry: the field, the keyboard, ok.
window("addhscores_wnd", "YOUR NAME", [("edit_font", "@font"), ("edit_font_alpha", "@font_a"),
                                       ("keyboard_img", "@keyboard"), ("keyboard_rect", "50 300 380 174"),
                                       ("keyboard_line1_rect", "50 300 380 34"), ("keyboard_line2_rect", "50 335 380 34"),
                                       ("keyboard_line3_rect", "50 370 380 34"), ("keyboard_line4_rect", "50 405 380 34"),
                                       ("keyboard_line5_rect", "50 440 380 34"), ("edit_rect", "150 210 180 30")])
button("addhscore_under_btn", 130, 200, "", w=220)
button("addhscore_ok_btn", BX, 500, "OK")
# Lose and win.
window("youlose_wnd", "YOU LOSE!")
column([("youlose_playagain_btn", "PLAY AGAIN"), ("youlose_mainmenu_btn", "MAIN MENU")], y0=260)
window("youwin_wnd", "YOU WIN!", [("showTimeInTicks", "90"), ("closeOnTap", "1")])
# Between puzzle levels.
window("puzzle_dsp_wnd", "WELL DONE!", [("onScreenDelay", "60"), ("font", "@font"), ("font_a", "@font_a"),
                                        ("outtxt_rect", "150 260 240 30")])
button("puzzle_dsp_info_btn", BX, 330, "NEXT LEVEL")
# Instructions: a help picture between up and down.
window("instructions_wnd", "HELP", [("scroll_rect", "60 190 360 250")])
button("instructions_up_btn", 200, 140, "UP", w=80, h=40)
button("instructions_1_btn", 20, 500, "1", w=60, h=40)
button("instructions_2_btn", 90, 500, "2", w=60, h=40)
button("instructions_3_btn", 160, 500, "3", w=60, h=40)
button("instructions_down_btn", 200, 450, "DOWN", w=80, h=40)
button("instructions_back_btn", 260, 560, "BACK", w=180)
sections.append(("help_image", [("image_rect", "0 0 360 500"), ("image", "@help")]))
# The close button in the top right corner, over every screen.
sections.append(("close_wnd", [("close_wnd_rect", "436 4 40 40"), ("ButtonsShowDelayTicks", "0"),
                               ("BetweenButtonsTicks", "0")]))
button("close_wnd_close_btn", 0, 0, "X", w=40, h=40)
# In-game menu.
window("tempmenu_wnd", "PAUSED")
column([("tempmenu_playagain_btn", "PLAY AGAIN"), ("tempmenu_options_btn", "OPTIONS"),
        ("tempmenu_mainmenu_btn", "MAIN MENU"), ("tempmenu_back_btn", "RESUME")])
# The intro.
sections.append(("intro_wnd", [("introBackground", "@intro"), ("ticksToClose", "60")]))
# The question box of the in-game menu and its buttons.
# Its text font is smaller than the menus', so that the suite's notices
# (seven lines, a long file name) fit the box at once.
sections.append(("message_box", [("image", "@box"), ("image_a", "@box_a"), ("text_rect", "16 14 328 122"),
                                 ("text_color", "255 240 192"), ("text_font", "@box_font"),
                                 ("text_font_a", "@box_font_a"),
                                 ("text_font_chars", "@EN"), ("ok_bnt", "orbello_ok_bnt"),
                                 ("cancel_bnt", "orbello_cancel_bnt")]))
sign("", 360, 190)
for name, text in (("orbello_ok_bnt", "OK"), ("orbello_cancel_bnt", "NO")):
    sections.append((name, [("@label", label(text, 100, 40)), ("animpar", "0 1 2 1")]))

assign_ids()
EXTRA = {"@bar": 1201900, "@barback": 1201902, "@font": 1201904, "@font_a": 1201905, "@keyboard": 1201906,
         "@help": 1201907, "@intro": 1201908, "@box_font": 1201909, "@box_font_a": 1201910, "@box": ids[sign("", 360, 190)], "@box_a": ids[sign("", 360, 190)] + 1}

with open(os.path.join(HERE, "menus.ini"), "w") as f:
    f.write("# The bubble game's menu screens, written by make_menus.py (edit that, not\n"
            "# this). Button looks: dis_ID the appearing strip (state 0), rel_ID the\n"
            "# normal look, pres_ID the pressed strip; each with its alpha image.\n")
    for name, keys in sections:
        f.write(f"[{name}]\n")
        for k, v in keys:
            if k == "@label":
                n = ids[v]
                f.write(f"dis_ID={n}\ndis_AID={n + 1}\nrel_ID={n + 2}\nrel_AID={n + 3}\npres_ID={n + 4}\npres_AID={n + 5}\n")
                if not any(kk == "animpar" for kk, _ in keys):
                    f.write("animpar=0 1 2 1\n")
            elif k == "@sign":
                f.write(f"head_spt={ids[v]}\nhead_mask={ids[v] + 1}\n")
            else:
                f.write(f"{k}={EXTRA.get(v, v)}\n")

with open(os.path.join(HERE, "package.txt")) as f:
    text = f.read()
if MARKER in text:
    text = text[:text.index(MARKER)]
lines = [MARKER, "# Menu buttons: appearing strip, normal, pressed strip (image, then alpha).\n"]
for key, *_ in labels:
    n = ids[key]
    for i, part in enumerate(("appear", "normal", "pressed")):
        lines.append(f"{n + 2 * i}  EBM  m_{key}_{part}  m_{key}_{part}.ebm\n")
        lines.append(f"{n + 2 * i + 1}  EBM  m_{key}_{part}_a  m_{key}_{part}_a.ebm\n")
lines.append("# Signs over the menus and the question box (image, then alpha).\n")
for key, *_ in signs:
    lines.append(f"{ids[key]}  EBM  {key}  {key}.ebm\n{ids[key] + 1}  EBM  {key}_a  {key}_a.ebm\n")
lines.append("# Volume bar and its track, the menu font, the keyboard, the help picture, the intro, the\n"
             "# message box's font.\n")
lines.append("1201900  EBM  vol_bar  vol_bar.ebm\n1201901  EBM  vol_bar_a  vol_bar_a.ebm\n")
lines.append("1201902  EBM  vol_back  vol_back.ebm\n1201903  EBM  vol_back_a  vol_back_a.ebm\n")
lines.append("1201904  EBM  menu_font  menu_font.ebm\n1201905  EBM  menu_font_a  menu_font_a.ebm\n")
lines.append("1201906  EBM  keyboard  keyboard.ebm\n1201907  EBM  help  help.ebm\n1201908  EBM  intro  intro.ebm\n")
lines.append("1201909  EBM  box_font  box_font.ebm\n1201910  EBM  box_font_a  box_font_a.ebm\n")
with open(os.path.join(HERE, "package.txt"), "w") as f:
    f.write(text + "".join(lines))

with open(os.path.join(HERE, "..", "orbello_menus.cmake"), "w") as f:
    f.write("# The bubble game's menu art, written by data/orbello_gui/make_menus.py.\n")
    for key, text, w, h in labels:
        t = text.replace(" ", "_")
        for part, frames in (("appear", 4), ("normal", 1), ("pressed", 3)):
            f.write(f"zeph_data_gen(orbello_gui m_{key}_{part}.ebm zeph_art bubble-menu --state \"{part}:{t}\" "
                    f"--size {w}x{h} --frames {frames} -o @OUT@ --alpha @WORK@/m_{key}_{part}_a.ebm)\n")
    f.write("# Volume bar and track, the menu font, the keyboard, the help picture, the intro, the box's font.\n")
    f.write("zeph_data_gen(orbello_gui vol_bar.ebm zeph_art bubble-menu --state \"normal:\" --size 200x24 -o @OUT@ "
            "--alpha @WORK@/vol_bar_a.ebm)\n")
    f.write("zeph_data_gen(orbello_gui vol_back.ebm zeph_art bubble-menu --state \"pressed:\" --size 200x24 -o @OUT@ "
            "--alpha @WORK@/vol_back_a.ebm)\n")
    f.write("zeph_data_gen(orbello_gui menu_font.ebm zeph_font --font ${FONT_DIR}/DejaVuSans-Bold.ttf --size 18 "
            "--chars @EN -o @OUT@ --alpha @WORK@/menu_font_a.ebm)\n")
    f.write("zeph_data_gen(orbello_gui box_font.ebm zeph_font --font ${FONT_DIR}/DejaVuSans-Bold.ttf --size 14 "
            "--chars @EN -o @OUT@ --alpha @WORK@/box_font_a.ebm)\n")
    f.write("zeph_data_gen(orbello_gui keyboard.ebm zeph_ebm @SRC@/../gui/keyboard.png -o @OUT@ --frames 2)\n")
    f.write("zeph_data_gen(orbello_gui help.ebm zeph_art bubble-menu --state \"help:\" --size 360x500 -o @OUT@)\n")
    f.write("zeph_data_gen(orbello_gui intro.ebm zeph_art bubble-menu --state \"title:ORBELLO\" --size 480x640 -o @OUT@)\n")
    for key, text, w, h, look in signs:
        t = text.replace(" ", "_")
        f.write(f"zeph_data_gen(orbello_gui {key}.ebm zeph_art bubble-menu --state \"{look}:{t}\" --size {w}x{h} "
                f"-o @OUT@ --alpha @WORK@/{key}_a.ebm)\n")
