"""Every function against the rastello tool built in the same tree: the same
options on the same photographs give the same bytes."""

from __future__ import annotations

import itertools
import struct
from pathlib import Path
from typing import Any, Dict, List, Sequence

import numpy as np
import pytest
from PIL import Image

import rastellox
from conftest import GREY_SAMPLE, TEST_PICTURES, Bmp, run_tool, sample, sample_path


def tool_flags(options: Dict[str, Any]) -> List[str]:
    flags: List[str] = []
    for name, value in options.items():
        flags.append("--" + {"frm": "from"}.get(name, name))
        if isinstance(value, (tuple, list)):
            flags.append(",".join(map(str, value)))
        else:
            flags.append(str(value))
    return flags


def write_kernel(path: Path, taps: Sequence[int], divisor: int) -> Path:
    path.write_bytes(struct.pack(f"<{len(taps) + 1}h", *taps, divisor))
    return path


# command, options (Python keywords; the tool's flags are the same names).
ADJUSTMENTS = [
    ("brightness-contrast", {"brightness": 40, "contrast": -30}),
    ("brightness-contrast", {"brightness": -100, "contrast": 100}),
    ("brightness-contrast", {"contrast": -100}),
    ("hue-saturation", {"hue": 120}),
    ("hue-saturation", {"hue": -45, "saturation": 60, "intensity": -20, "range": (300, 60)}),
    ("hue-saturation", {"saturation": 255, "intensity": 255, "range": (90, 200)}),
    ("hue-saturation", {"hue": 180, "saturation": -255, "range": (0, 360)}),
    ("cmyk-levels", {"cyan": 50, "magenta": -30, "yellow": 100, "black": -100}),
    ("cmyk-levels", {"black": 100}),
    ("gamma", {"gamma": 1.1}),
    ("gamma", {"red": 0.5, "green": 2.25, "blue": 4.99}),
    ("gamma", {"gamma": 0.1, "blue": 5}),
    ("desaturate", {}),
    ("gamma", {"gamma": 2.5, "green": 2.5}),
    ("replace-color", {"color": (200, 120, 80), "tolerance": (60, 60, 60), "hue": 90,
                       "saturation": -50, "intensity": 30}),
    ("replace-color", {"color": (30, 30, 30), "tolerance": (255, 10, 0), "hue": -180}),
    ("filter", {"kind": "average", "size": 3}),
    ("filter", {"kind": "average", "size": 7}),
    ("filter", {"kind": "blur", "size": 5}),
    ("filter", {"kind": "sharpen", "size": 3, "grey": "weighted"}),
    ("filter", {"kind": "sharpen", "size": 5}),
    ("filter", {"kind": "sharpen-more", "size": 3, "grey": "weighted"}),
    ("filter", {"kind": "sharpen-more", "size": 5}),
    ("filter", {"coefficients": (1, 2, 1, 2, 4, 2, 1, 2, 1)}),
    ("filter", {"coefficients": (0, -1, 0, -1, 8, -1, 0, -1, 0), "divisor": 3,
                "grey": "weighted"}),
    ("filter", {"kind": "user", "size": 7, "coefficients": tuple(i % 5 - 2 for i in range(49)),
                "divisor": -5}),
]

DITHERS = [{"method": m, "bits": b} for m, b in itertools.product(
    ("fs", "fs-ex", "jjn", "jjn-ex", "stucki", "burkes", "sierra", "sa"), (1, 4, 8))]
DITHERS += [{"method": m, "bits": b} for m in ("sharp", "smooth") for b in (1, 4)]
DITHERS += [{"method": "ordered", "matrix": t} for t in range(7)]

FUNCTIONS = {
    "brightness-contrast": rastellox.brightness_contrast,
    "hue-saturation": rastellox.hue_saturation,
    "cmyk-levels": rastellox.cmyk_levels,
    "gamma": rastellox.gamma,
    "desaturate": rastellox.desaturate,
    "replace-color": rastellox.replace_color,
    "filter": rastellox.filter,
}


def case_id(case: Any) -> str:
    command, options = case
    text = command + "".join(f"-{k}={v}" for k, v in options.items()).replace(" ", "")
    return text if len(text) < 60 else text[:56] + "..."


@pytest.mark.parametrize("name", TEST_PICTURES)
@pytest.mark.parametrize("case", ADJUSTMENTS, ids=case_id)
def test_adjustments_and_filters_match_the_tool(case: Any, name: str, tmp_path: Path) -> None:
    command, options = case
    out = tmp_path / "tool.bmp"
    run_tool(command, sample_path(name), out, *tool_flags(options))
    ours = FUNCTIONS[command](sample(name), **options)
    assert ours.shape == sample(name).shape and ours.flags.c_contiguous
    np.testing.assert_array_equal(ours, Bmp(out).pixels())


def test_kernel_file_matches_the_tool(tmp_path: Path) -> None:
    kernel = write_kernel(tmp_path / "k.bin", [1, -2, 3, 4, 20, -4, -3, 2, -1], 17)
    run_tool("filter", sample_path("coffee"), tmp_path / "t.bmp", "--kernel", kernel)
    ours = rastellox.filter(sample("coffee"), kernel=kernel)
    np.testing.assert_array_equal(ours, Bmp(tmp_path / "t.bmp").pixels())


@pytest.mark.parametrize("name", TEST_PICTURES + (GREY_SAMPLE,))
@pytest.mark.parametrize("options", DITHERS, ids=lambda o: "-".join(map(str, o.values())))
def test_dithers_match_the_tool(options: Dict[str, Any], name: str, tmp_path: Path) -> None:
    out = tmp_path / "tool.bmp"
    run_tool("dither", sample_path(name), out, *tool_flags(options))
    indices, palette = rastellox.dither(sample(name), **options)
    bmp = Bmp(out)
    assert indices.shape == sample(name).shape[:2] and indices.dtype == np.uint8
    np.testing.assert_array_equal(indices, bmp.indices())
    np.testing.assert_array_equal(palette, bmp.palette())
    assert int(indices.max()) < len(palette)


def test_grey_brightness_contrast_matches_the_tool_on_a_grey_file(tmp_path: Path) -> None:
    out = tmp_path / "tool.bmp"
    run_tool("brightness-contrast", sample_path(GREY_SAMPLE), out, "--brightness", 30,
             "--contrast", 45)
    ours = rastellox.brightness_contrast(sample(GREY_SAMPLE), brightness=30, contrast=45)
    bmp = Bmp(out)  # the tool keeps the pixels and changes the grey palette
    assert ours.shape == sample(GREY_SAMPLE).shape
    np.testing.assert_array_equal(ours, bmp.palette()[bmp.indices()][:, :, 0])


MODELS = ("yuv", "cmy", "cmyk", "yiq", "hsv", "hsi", "xyz", "lab", "cmyk-ucr")


@pytest.mark.parametrize("name", TEST_PICTURES)
@pytest.mark.parametrize("model", MODELS)
def test_conversions_match_the_tool_both_ways(model: str, name: str, tmp_path: Path) -> None:
    there, back = tmp_path / "there.bmp", tmp_path / "back.bmp"
    run_tool("convert", sample_path(name), there, "--to", model)
    converted = rastellox.convert(sample(name), model)
    tool_converted = Bmp(there)
    assert tool_converted.compression == rastellox.MODELS[model].tag
    np.testing.assert_array_equal(converted, tool_converted.pixels())
    if model == "cmyk-ucr":
        # The library converts to this model, never back: the tool refuses to.
        refused = run_tool("convert", there, back, "--to", "rgb", check=False)
        assert refused.returncode == 2 and "never back" in refused.stderr
        return
    run_tool("convert", there, back, "--to", "rgb")
    np.testing.assert_array_equal(rastellox.convert(converted, "rgb", frm=model),
                                  Bmp(back).pixels())


@pytest.mark.parametrize("model", [m for m in ("rgb",) + MODELS if m != "cmyk-ucr"])
def test_converting_to_the_same_model_keeps_the_pixels(model: str, tmp_path: Path) -> None:
    img = sample("noise")
    there = img if model == "rgb" else rastellox.convert(img, model)
    if model != "rgb":
        run_tool("convert", sample_path("noise"), tmp_path / "there.bmp", "--to", model)
        run_tool("convert", tmp_path / "there.bmp", tmp_path / "again.bmp", "--to", model)
        np.testing.assert_array_equal(Bmp(tmp_path / "again.bmp").pixels(), there)
    again = rastellox.convert(there, model, frm=model)
    np.testing.assert_array_equal(again, there)
    assert again is not there and again.flags.c_contiguous


@pytest.mark.parametrize("model", ("rgb",) + MODELS)
def test_split_matches_the_tool_channel_by_channel(model: str, tmp_path: Path) -> None:
    run_tool("split", sample_path("astronaut"), tmp_path / "s.bmp", "--model", model)
    planes = rastellox.split(sample("astronaut"), model)
    names = rastellox.MODELS[model].channels
    assert len(planes) == len(names)
    for plane, channel in zip(planes, names):
        (written,) = tmp_path.glob(f"s-*-{channel}.bmp")
        np.testing.assert_array_equal(plane, Bmp(written).indices(), err_msg=channel)
    # The planes are the components of the conversion, in the model's order.
    converted = (sample("astronaut") if model == "rgb"
                 else rastellox.convert(sample("astronaut"), model))
    np.testing.assert_array_equal(np.stack(planes, axis=2), converted)


@pytest.mark.parametrize("model", ("rgb",) + MODELS)
def test_merge_matches_the_tool(model: str, tmp_path: Path) -> None:
    planes = rastellox.split(sample("coffee"), model)
    files = []
    for i, plane in enumerate(planes):
        files.append(tmp_path / f"c{i}.png")
        Image.fromarray(plane, "L").save(files[-1])
    run_tool("merge", *files, tmp_path / "m.bmp", "--model", model)
    np.testing.assert_array_equal(rastellox.merge(planes, model), Bmp(tmp_path / "m.bmp").pixels())


PIXELS = [(128, 64, 32), (0, 255, 17), (250, 250, 251)]


@pytest.mark.parametrize("frm,to", [(a, b) for a in rastellox._library.PIXEL_MODELS
                                    for b in rastellox._library.PIXEL_MODELS if a != b])
def test_convert_pixel_matches_the_tool(frm: str, to: str) -> None:
    for values in PIXELS:
        values = values + (77,) if frm == "CMYK" else values
        printed = run_tool("pixel", frm, to, *values).stdout.split()
        assert rastellox.convert_pixel(frm.lower(), to, values) == tuple(map(int, printed))


def test_version_is_the_tools() -> None:
    assert run_tool("version").stdout.strip() == f"rastello, Rastellox {rastellox.version()}"


# Calls without options against the tool without options.
DEFAULTS = [
    ("brightness-contrast", [], lambda img: rastellox.brightness_contrast(img)),
    ("hue-saturation", [], lambda img: rastellox.hue_saturation(img)),
    ("cmyk-levels", [], lambda img: rastellox.cmyk_levels(img)),
    ("gamma", [], lambda img: rastellox.gamma(img)),
    ("filter", [], lambda img: rastellox.filter(img)),
    ("dither", [], lambda img: rastellox.dither(img)[0]),
    ("dither", ["--method", "ordered"], lambda img: rastellox.dither(img, "ordered")[0]),
]


@pytest.mark.parametrize("command,flags,call", DEFAULTS, ids=[d[0] for d in DEFAULTS])
def test_defaults_are_the_tools(command: str, flags: List[str], call: Any,
                                tmp_path: Path) -> None:
    out = tmp_path / "d.bmp"
    run_tool(command, sample_path("chelsea"), out, *flags)
    bmp = Bmp(out)
    expected = bmp.indices() if bmp.bits <= 8 else bmp.pixels()
    np.testing.assert_array_equal(call(sample("chelsea")), expected)


SOURCES = [m for m in ("rgb",) + MODELS if m != "cmyk-ucr"]


@pytest.mark.parametrize("frm", SOURCES)
def test_conversions_between_any_two_models_are_the_image_exports(frm: str) -> None:
    """Between two models other than rgb the tool is not needed: the package's
    packed-buffer conversion must give what the library's image export gives."""
    import sys
    from rastellox import _dib
    from rastellox._library import lib
    models = sys.modules["rastellox.convert"].MODELS
    source = sample("noise") if frm == "rgb" else rastellox.convert(sample("noise"), frm)
    for to in ("rgb",) + MODELS:
        if to == frm or (to == "cmyk-ucr" and frm != "rgb"):
            continue
        with _dib.colour_block(source, "test", tag=models[frm].tag) as block:
            handle = lib.ConvertDIBColorSpace(block.handle, models[frm].id, models[to].id, 0,
                                              None)
        assert handle, (frm, to, lib.GetLastColorConvertError())
        with _dib.Block(handle) as result:
            expected = _dib.colour_array(result, "test")
        np.testing.assert_array_equal(rastellox.convert(source, to, frm=frm), expected,
                                      err_msg=f"{frm} -> {to}")
