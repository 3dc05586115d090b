"""Draws the skin's images.

Every image is an SVG written to art/svg/, rendered with rsvg-convert to
skin/<name>.png and, for the high-density displays, skin/<name>@2x.png.
Images the layouts name as bitmaps are converted to BMP with the magenta key.
The application icon goes to desktop/icons/. Run from the repository root:
    python3 art/skin_art.py
"""
import os
import subprocess

import png_to_bmp

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SVG_DIR = os.path.join(ROOT, 'art', 'svg')
SKIN_DIR = os.path.join(ROOT, 'skin')
ICON_DIR = os.path.join(ROOT, 'desktop', 'icons')

# Palette.
BRAND = '#3196D1'
BRAND_DARK = '#2379B0'
BRAND_LIGHT = '#E8F3FB'
GREEN = '#28A863'
GREEN_HOT = '#32BC72'
GREEN_DOWN = '#1F8A50'
RED = '#E5484D'
RED_HOT = '#EE6266'
RED_DOWN = '#C4343A'
AMBER = '#F0A22E'
TEXT = '#2D3640'
GREY = '#8A96A3'
BORDER = '#C8D2DC'
BORDER_HOT = '#7DB8E2'
WINDOW = '#F5F7FA'
WHITE = '#FFFFFF'


def registrar(images):
    """A decorator factory: image(name, width, height, bmp_matte)(draw) records draw in images."""
    def image(name, width, height, bmp_matte=None):
        def register(draw):
            images[name] = (width, height, draw, bmp_matte)
            return draw
        return register
    return image


IMAGES = {}
image = registrar(IMAGES)


def svg(width, height, body, defs=''):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def vgrad(gid, top, bottom):
    return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')


def rrect(x, y, w, h, r, fill, stroke=None, sw=1):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ''
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" ry="{r}" fill="{fill}"{s}/>'


# A telephone handset in a 24 x 24 box: earpiece top left, mouthpiece bottom
# right, the handle bowing towards the bottom left.
HANDSET = ('M6.2 3.6 L9.1 3.6 Q9.8 3.6 10 4.3 L10.9 7.6 Q11.1 8.3 10.5 8.8 L8.6 10.2 '
           'Q10.2 13.8 13.8 15.4 L15.2 13.5 Q15.7 12.9 16.4 13.1 L19.7 14 Q20.4 14.2 20.4 14.9 '
           'L20.4 17.8 Q20.4 20.4 17.8 20.4 Q11.5 20.2 7.65 16.35 Q3.8 12.5 3.6 6.2 Q3.6 3.6 6.2 3.6 Z')


def handset(x, y, size, fill, rotate=0):
    k = size / 24
    turn = f' rotate({rotate} 12 12)' if rotate else ''
    return f'<path transform="translate({x} {y}) scale({k}){turn}" d="{HANDSET}" fill="{fill}"/>'


def app_mark(x, y, size, background=BRAND, foreground=WHITE):
    """The product mark: a handset in a rounded speech bubble."""
    k = size / 64
    return (f'<g transform="translate({x} {y}) scale({k})">'
            f'<path d="M14 6 H50 Q58 6 58 14 V42 Q58 50 50 50 H28 L17 59 Q15.5 60.2 15.5 58.2 V50 H14 '
            f'Q6 50 6 42 V14 Q6 6 14 6 Z" fill="{background}"/>'
            f'{handset(16, 10, 32, foreground)}</g>')


# ---- window frame -------------------------------------------------------------------------

@image('main.bmp', 120, 160, bmp_matte=WINDOW)
def main_bg(w, h):
    # Nine-sliced with corner 13,85,12,34; the title bar covers the top 30 pixels.
    body = (rrect(0.5, 0.5, w - 1, h - 1, 6, WINDOW, '#AFC1D2')
            + f'<rect x="1" y="30" width="{w - 2}" height="55" fill="url(#band)"/>')
    return svg(w, h, body, vgrad('band', BRAND_LIGHT, WINDOW))


@image('shader.png', 8, 30)
def shader(w, h):
    return svg(w, h, f'<rect width="{w}" height="{h}" fill="url(#g)"/>'
                     f'<rect y="{h - 1}" width="{w}" height="1" fill="#000" fill-opacity="0.08"/>',
               vgrad('g', '#3A9FDA', '#2B89C4'))


def title_button(glyph, state, danger=False):
    def draw(w, h):
        back = ''
        if state == 'hot':
            back = rrect(3, 3, w - 6, h - 6, 4, RED if danger else WHITE) if danger else \
                rrect(3, 3, w - 6, h - 6, 4, WHITE).replace('fill="#FFFFFF"', 'fill="#FFFFFF" fill-opacity="0.22"')
        elif state == 'down':
            back = rrect(3, 3, w - 6, h - 6, 4, RED_DOWN) if danger else \
                rrect(3, 3, w - 6, h - 6, 4, '#000000').replace('fill="#000000"', 'fill="#000000" fill-opacity="0.18"')
        return svg(w, h, back + glyph)
    return draw


GLYPH_STYLE = 'fill="none" stroke="#FFFFFF" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"'
TITLE_GLYPHS = {
    'sys_min': f'<path d="M10 15.5 H20" {GLYPH_STYLE}/>',
    'sys_max': f'<rect x="10.25" y="10.25" width="9.5" height="9.5" rx="1.5" {GLYPH_STYLE}/>',
    'sys_restore': (f'<rect x="10.25" y="12.25" width="7.5" height="7.5" rx="1.5" {GLYPH_STYLE}/>'
                    f'<path d="M12.75 10.25 H18.25 Q19.75 10.25 19.75 11.75 V17.25" {GLYPH_STYLE}/>'),
    'sys_close': f'<path d="M10.5 10.5 L19.5 19.5 M19.5 10.5 L10.5 19.5" {GLYPH_STYLE}/>',
    'sys_menu': f'<path d="M10 11 H20 M10 15 H20 M10 19 H20" {GLYPH_STYLE}/>',
}
for glyph_name, glyph in TITLE_GLYPHS.items():
    for state_name, suffix in (('normal', ''), ('hot', '_hot'), ('down', '_down')):
        image(f'{glyph_name}{suffix}.png', 30, 30)(title_button(glyph, state_name, glyph_name == 'sys_close'))


@image('default.png', 16, 16)
def default_icon(w, h):
    return svg(w, h, app_mark(-0.5, -0.5, 17, WHITE, BRAND))


# ---- default controls ---------------------------------------------------------------------

def push_button(top, bottom, border):
    def draw(w, h):
        return svg(w, h, rrect(0.5, 0.5, w - 1, h - 1, 3, 'url(#g)', border), vgrad('g', top, bottom))
    return draw


image('button_normal.bmp', 24, 24, bmp_matte=WINDOW)(push_button('#FFFFFF', '#F1F4F7', BORDER))
image('button_hot.bmp', 24, 24, bmp_matte=WINDOW)(push_button('#F4FAFE', '#E4F1FA', BORDER_HOT))
image('button_down.bmp', 24, 24, bmp_matte=WINDOW)(push_button('#D9EAF6', '#E6F1F9', BRAND))

image('btn_primary.png', 24, 24)(push_button('#3CA2DC', BRAND, BRAND_DARK))
image('btn_primary_hot.png', 24, 24)(push_button('#4FB0E6', '#3AA0DB', BRAND_DARK))
image('btn_primary_down.png', 24, 24)(push_button(BRAND_DARK, '#2A86C0', '#1B6496'))


def thumb(fill):
    def draw(w, h):
        return svg(w, h, rrect(1, 1, w - 2, h - 2, (w - 2) / 2, fill))
    return draw


image('scroll_track.png', 8, 8)(thumb('#E9EDF1'))
image('scroll_thumb.png', 8, 8)(thumb('#B9C4CF'))
image('scroll_thumb_hot.png', 8, 8)(thumb('#8F9DAB'))
image('scroll_thumb_down.png', 8, 8)(thumb('#6F7E8C'))


def field(border, glow=False):
    def draw(w, h):
        halo = rrect(0.5, 0.5, w - 1, h - 1, 4.5, 'none', '#BFE0F5', 1) if glow else ''
        return svg(w, h, halo + rrect(1.5, 1.5, w - 3, h - 3, 3.5, WHITE, border))
    return draw


image('edit_bg.png', 40, 28)(field(BORDER))
image('edit_bg_hot.png', 40, 28)(field(BORDER_HOT))
image('edit_bg_focus.png', 40, 28)(field(BRAND, glow=True))


def combo(border, back):
    def draw(w, h):
        arrow = f'<path d="M{w - 16} 12 L{w - 12} 16 L{w - 8} 12" fill="none" stroke="{GREY}" ' \
                f'stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>'
        return svg(w, h, rrect(1.5, 1.5, w - 3, h - 3, 3.5, back, border) + arrow)
    return draw


image('combo.png', 60, 28)(combo(BORDER, WHITE))
image('combo_hot.png', 60, 28)(combo(BORDER_HOT, WHITE))
image('combo_down.png', 60, 28)(combo(BRAND, BRAND_LIGHT))


def checkbox(checked, hot=False):
    def draw(w, h):
        if checked:
            box = rrect(1.5, 1.5, 13, 13, 3, BRAND_DARK if hot else BRAND, BRAND_DARK if hot else BRAND)
            tick = '<path d="M4.5 8.2 L7 10.7 L11.7 5.6" fill="none" stroke="#FFFFFF" stroke-width="1.8" ' \
                   'stroke-linecap="round" stroke-linejoin="round"/>'
            return svg(w, h, box + tick)
        return svg(w, h, rrect(1.5, 1.5, 13, 13, 3, WHITE, BRAND if hot else '#A9B6C3'))
    return draw


image('check_off.png', 16, 16)(checkbox(False))
image('check_off_hot.png', 16, 16)(checkbox(False, True))
image('check_on.png', 16, 16)(checkbox(True))
image('check_on_hot.png', 16, 16)(checkbox(True, True))

# ---- login panel --------------------------------------------------------------------------


@image('mlogo.png', 240, 100)
def main_logo(w, h):
    rings = ''.join(f'<circle cx="120" cy="50" r="{r}" fill="none" stroke="{BRAND}" stroke-opacity="{o}" '
                    f'stroke-width="1.5"/>' for r, o in ((34, 0.28), (43, 0.16), (52, 0.08)))
    dots = ''.join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="{BRAND}" fill-opacity="{o}"/>'
                   for x, y, r, o in ((58, 30, 3, 0.25), (70, 74, 2, 0.2), (178, 24, 2.5, 0.2),
                                      (186, 70, 3.5, 0.22), (46, 56, 1.5, 0.3), (196, 46, 1.5, 0.3)))
    disc = '<circle cx="120" cy="50" r="30" fill="url(#disc)"/>'
    return svg(w, h, rings + dots + disc + app_mark(98, 27, 44, WHITE, BRAND),
               vgrad('disc', '#45ABE3', BRAND_DARK))


@image('mblogo.png', 36, 36)
def header_logo(w, h):
    return svg(w, h, f'<circle cx="18" cy="18" r="17" fill="url(#disc)"/>' + app_mark(7, 7.5, 22, WHITE, BRAND),
               vgrad('disc', '#45ABE3', BRAND_DARK))


def status_dot(colour, mark):
    def draw(w, h):
        return svg(w, h, f'<circle cx="8" cy="8" r="6.5" fill="{colour}"/>' + mark)
    return draw


image('reg_ok.png', 16, 16)(status_dot(GREEN, '<path d="M5 8.3 L7.2 10.4 L11.2 5.9" fill="none" stroke="#FFFFFF" '
                                               'stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>'))
image('reg_stop.png', 16, 16)(status_dot('#9AA6B2', '<rect x="5.5" y="7.1" width="5" height="1.8" rx="0.9" '
                                                    'fill="#FFFFFF"/>'))

# ---- main panel ---------------------------------------------------------------------------


@image('statbox.png', 40, 40)
def status_box(w, h):
    return svg(w, h, rrect(0.5, 0.5, w - 1, h - 1, 6, WHITE, '#D3DCE5'))


@image('mic.png', 16, 16)
def mic(w, h):
    return svg(w, h, f'<rect x="5.5" y="1.5" width="5" height="8.5" rx="2.5" fill="{GREY}"/>'
                     f'<path d="M3.5 7.5 Q3.5 12 8 12 Q12.5 12 12.5 7.5 M8 12 V14.5 M5.5 14.5 H10.5" fill="none" '
                     f'stroke="{GREY}" stroke-width="1.4" stroke-linecap="round"/>')


@image('spk.png', 16, 16)
def speaker(w, h):
    return svg(w, h, f'<path d="M2 6 H4.8 L8.5 2.8 V13.2 L4.8 10 H2 Z" fill="{GREY}" stroke="{GREY}" '
                     f'stroke-width="0.8" stroke-linejoin="round"/>'
                     f'<path d="M10.6 5.6 Q12 8 10.6 10.4 M12.5 3.8 Q15.2 8 12.5 12.2" fill="none" stroke="{GREY}" '
                     f'stroke-width="1.4" stroke-linecap="round"/>')


@image('progress_bg.png', 20, 4)
def progress_bg(w, h):
    return svg(w, h, rrect(0, 0, w, h, 2, '#DDE4EB'))


@image('progress_fore.png', 20, 4)
def progress_fore(w, h):
    return svg(w, h, rrect(0, 0, w, h, 2, 'url(#g)'),
               f'<linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{GREEN}"/>'
               f'<stop offset="1" stop-color="#7BCF5B"/></linearGradient>')


@image('slider_bg.png', 20, 10)
def slider_bg(w, h):
    return svg(w, h, rrect(0, 3.5, w, 3, 1.5, '#D5DDE5'))


@image('slider_fore.png', 20, 10)
def slider_fore(w, h):
    return svg(w, h, rrect(0, 3.5, w, 3, 1.5, BRAND))


def slider_thumb(ring):
    def draw(w, h):
        return svg(w, h, f'<circle cx="6" cy="6" r="5" fill="{WHITE}" stroke="{ring}" stroke-width="1.5"/>'
                         f'<circle cx="6" cy="6" r="1.8" fill="{ring}"/>')
    return draw


image('slider_thumb.png', 12, 12)(slider_thumb(BRAND))
image('slider_thumb_hot.png', 12, 12)(slider_thumb(BRAND_DARK))


def round_call_button(top, bottom, rotate, pressed=False):
    def draw(w, h):
        shadow = '' if pressed else '<circle cx="25" cy="26.5" r="22" fill="#000" fill-opacity="0.12"/>'
        return svg(w, h, shadow + f'<circle cx="25" cy="{25.5 if pressed else 25}" r="22" fill="url(#g)"/>'
                   + handset(12.5, 12.5 + (0.5 if pressed else 0), 25, WHITE, rotate),
                   vgrad('g', top, bottom))
    return draw


image('dial.png', 50, 50)(round_call_button('#34BA72', GREEN, 0))
image('dial_hot.png', 50, 50)(round_call_button('#42C880', GREEN_HOT, 0))
image('dial_down.png', 50, 50)(round_call_button(GREEN_DOWN, '#239456', 0, True))
image('hang.png', 50, 50)(round_call_button('#EE5A5F', RED, 135))
image('hang_hot.png', 50, 50)(round_call_button('#F47276', RED_HOT, 135))
image('hang_down.png', 50, 50)(round_call_button(RED_DOWN, '#D03D42', 135, True))


def tool_button(glyph, hot):
    def draw(w, h):
        back = rrect(1, 1, 30, 30, 8, BRAND_LIGHT, '#BFDDF1') if hot else ''
        return svg(w, h, back + glyph(BRAND_DARK if hot else BRAND))
    return draw


def history_glyph(c):
    return (f'<circle cx="16" cy="16" r="8.5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M16 11.5 V16 L19.2 18" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')


def address_glyph(c):
    return (f'<rect x="8.5" y="7.5" width="15" height="17" rx="2.5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<circle cx="16" cy="13.6" r="2.6" fill="{c}"/>'
            f'<path d="M11.6 21 Q12.2 17.6 16 17.6 Q19.8 17.6 20.4 21 Z" fill="{c}"/>'
            f'<path d="M6.5 11 H9 M6.5 15 H9 M6.5 19 H9" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>')


def globe_glyph(c):
    return (f'<circle cx="16" cy="16" r="8.5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<ellipse cx="16" cy="16" rx="3.6" ry="8.5" fill="none" stroke="{c}" stroke-width="1.6"/>'
            f'<path d="M7.8 13.2 H24.2 M7.8 18.8 H24.2" stroke="{c}" stroke-width="1.6"/>')


for tool, glyph_fn in (('his', history_glyph), ('addr', address_glyph), ('www', globe_glyph)):
    image(f'{tool}.png', 32, 32)(tool_button(glyph_fn, False))
    image(f'{tool}_hot.png', 32, 32)(tool_button(glyph_fn, True))


def key_cap(top, bottom, border):
    def draw(w, h):
        return svg(w, h, rrect(0.5, 0.5, w - 1, h - 1, 6, 'url(#g)', border), vgrad('g', top, bottom))
    return draw


image('num_normal.png', 24, 24)(key_cap('#FFFFFF', '#F3F6F9', '#D6DEE6'))
image('num_hot.png', 24, 24)(key_cap('#F2F9FE', '#E3F1FB', BORDER_HOT))
image('num_down.png', 24, 24)(key_cap('#CFE6F6', '#DDEEF9', BRAND))


@image('rcd_stop.png', 20, 20)
def record_idle(w, h):
    return svg(w, h, f'<circle cx="10" cy="10" r="7.5" fill="none" stroke="{GREY}" stroke-width="1.5"/>'
                     f'<circle cx="10" cy="10" r="3.5" fill="{GREY}"/>')


@image('rcd_start.png', 20, 20)
def record_active(w, h):
    return svg(w, h, f'<circle cx="10" cy="10" r="7.5" fill="none" stroke="{RED}" stroke-width="1.5"/>'
                     f'<circle cx="10" cy="10" r="4.2" fill="{RED}"/>')


def line_button(fill, border, text_colour):
    def draw(w, h):
        return svg(w, h, rrect(0.5, 0.5, w - 1, h - 1, 4, fill, border)
                   + handset(4, 4, 14, text_colour)
                   + f'<path d="M23 7 V15" stroke="{text_colour}" stroke-width="2" stroke-linecap="round"/>')
    return draw


for suffix, colour in (('', BRAND), ('_con', GREEN), ('_do', AMBER)):
    image(f'iconbutton_hot{suffix}.bmp', 32, 22, bmp_matte=WINDOW)(line_button(WHITE, colour, colour))
    image(f'iconbutton_down{suffix}.bmp', 32, 22, bmp_matte=WINDOW)(line_button(colour, colour, WHITE))

# ---- images of the list dialogs -----------------------------------------------------------


def arrow(colour, incoming, size, stroke):
    # A diagonal arrow: into the bottom-left corner for incoming, out of the top-right for outgoing.
    k = size / 16
    d = 'M11.5 4.5 L4.5 11.5 M4.5 6 V11.5 H10' if incoming else 'M4.5 11.5 L11.5 4.5 M6 4.5 H11.5 V10'
    return (f'<path transform="scale({k})" d="{d}" fill="none" stroke="{colour}" stroke-width="{stroke}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


image('num_in.png', 16, 16)(lambda w, h: svg(w, h, arrow(GREEN, True, 16, 1.8)))
image('num_out.png', 16, 16)(lambda w, h: svg(w, h, arrow(BRAND, False, 16, 1.8)))
image('in.png', 16, 16)(lambda w, h: svg(w, h, rrect(0, 0, 16, 16, 4, '#E3F5EA') + arrow(GREEN, True, 16, 1.8)))
image('out.png', 16, 16)(lambda w, h: svg(w, h, rrect(0, 0, 16, 16, 4, BRAND_LIGHT) + arrow(BRAND, False, 16, 1.8)))


def call_badge(colour, incoming):
    def draw(w, h):
        badge = (f'<circle cx="25" cy="7" r="6" fill="{WHITE}"/>'
                 f'<g transform="translate(19 1) scale(0.75)">{arrow(colour, incoming, 16, 2.4)}</g>')
        return svg(w, h, f'<circle cx="16" cy="16" r="15" fill="{colour}"/>' + handset(7, 7, 18, WHITE) + badge)
    return draw


image('callin.png', 32, 32)(call_badge(GREEN, True))
image('callout.png', 32, 32)(call_badge(BRAND, False))


def result_icon(colour, mark):
    def draw(w, h):
        return svg(w, h, f'<circle cx="8" cy="8" r="7" fill="{colour}"/>' + mark)
    return draw


WHITE_STROKE = 'fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"'
image('call_answered.png', 16, 16)(result_icon(GREEN, f'<path d="M4.8 8.3 L7 10.5 L11.2 5.9" {WHITE_STROKE}/>'))
image('call_missed.png', 16, 16)(result_icon(RED, f'<path d="M5.3 5.3 L10.7 10.7 M10.7 5.3 L5.3 10.7" '
                                                  f'{WHITE_STROKE}/>'))
image('call_tone.png', 16, 16)(result_icon(AMBER, f'<path d="M4.5 9.5 V7 M6.8 11 V5 M9.2 10 V6 M11.5 9 V7" '
                                                   f'{WHITE_STROKE}/>'))
image('call_failed.png', 16, 16)(result_icon('#8A96A3', f'<path d="M8 4.3 V8.8" {WHITE_STROKE}/>'
                                                         f'<circle cx="8" cy="11.4" r="1" fill="#FFFFFF"/>'))

# ---- tray and application icons -----------------------------------------------------------


def tray_icon(online):
    def draw(w, h):
        mark = app_mark(0, 0, 64, BRAND if online else '#8C98A4', WHITE)
        badge_colour = GREEN if online else '#5F6B77'
        badge = (f'<circle cx="50" cy="50" r="12" fill="{WHITE}"/><circle cx="50" cy="50" r="9" '
                 f'fill="{badge_colour}"/>')
        return svg(w, h, mark + badge)
    return draw


image('tray_online.png', 64, 64)(tray_icon(True))
image('tray_offline.png', 64, 64)(tray_icon(False))


def app_icon_svg():
    return svg(256, 256, rrect(16, 16, 224, 224, 52, 'url(#bg)')
               + app_mark(48, 52, 160, WHITE, BRAND_DARK),
               f'<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#4AB0E8"/>'
               f'<stop offset="1" stop-color="{BRAND_DARK}"/></linearGradient>')


def render(svg_path, png_path, width, height):
    subprocess.run(['rsvg-convert', '-w', str(width), '-h', str(height), '-o', png_path, svg_path], check=True)


def write_images(images):
    """Writes each image's SVG and renders it at 1x and @2x: PNG, or BMP on its matte colour."""
    os.makedirs(SVG_DIR, exist_ok=True)
    for name, (width, height, draw, matte) in sorted(images.items()):
        stem, ext = os.path.splitext(name)
        svg_path = os.path.join(SVG_DIR, stem + '.svg')
        with open(svg_path, 'w') as out:
            out.write(draw(width, height))
        for scale, suffix in ((1, ''), (2, '@2x')):
            png_path = os.path.join(SKIN_DIR, stem + suffix + '.png')
            render(svg_path, png_path, width * scale, height * scale)
            if ext == '.bmp':
                w, h, rows = png_to_bmp.read_png(png_path)
                m = matte.lstrip('#')
                png_to_bmp.write_bmp(os.path.join(SKIN_DIR, stem + suffix + '.bmp'), w, h, rows,
                                     tuple(int(m[i:i + 2], 16) for i in (0, 2, 4)))
                os.remove(png_path)


def main():
    write_images(IMAGES)

    with open(os.path.join(SVG_DIR, 'tellaro.svg'), 'w') as out:
        out.write(app_icon_svg())
    scalable = os.path.join(ICON_DIR, 'hicolor', 'scalable', 'apps')
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, 'tellaro.svg'), 'w') as out:
        out.write(app_icon_svg())
    for size in (48, 64, 128, 256):
        folder = os.path.join(ICON_DIR, 'hicolor', f'{size}x{size}', 'apps')
        os.makedirs(folder, exist_ok=True)
        render(os.path.join(SVG_DIR, 'tellaro.svg'), os.path.join(folder, 'tellaro.png'), size, size)


if __name__ == '__main__':
    main()
