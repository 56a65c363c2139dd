"""Arrays as callers hold them: strided views, grey images, results that own their
memory; and several Python threads at once."""

from __future__ import annotations

import threading
from typing import Any, Callable, Dict, List

import numpy as np
import pytest

import rastellox
from conftest import sample

CALLS: Dict[str, Callable[[np.ndarray], Any]] = {
    "convert": lambda img: rastellox.convert(img, "lab"),
    "split": lambda img: np.stack(rastellox.split(img, "hsi"), axis=2),
    "brightness_contrast": lambda img: rastellox.brightness_contrast(img, 25, 40),
    "hue_saturation": lambda img: rastellox.hue_saturation(img, 60, 40, -10, (20, 300)),
    "cmyk_levels": lambda img: rastellox.cmyk_levels(img, 20, -40, 60, 10),
    "gamma": lambda img: rastellox.gamma(img, 1.4, blue=0.6),
    "desaturate": rastellox.desaturate,
    "replace_color": lambda img: rastellox.replace_color(img, (120, 90, 60), (50, 50, 50), 45),
    "filter": lambda img: rastellox.filter(img, kind="sharpen", size=5),
    "dither": lambda img: np.concatenate([a.reshape(-1)
                                          for a in rastellox.dither(img, "stucki", 4)]),
    "ordered": lambda img: rastellox.dither(img, "ordered", matrix=2)[0],
}


def strided_views(img: np.ndarray) -> Dict[str, np.ndarray]:
    """The same picture through views no C caller would hand over as they are."""
    height, width = img.shape[:2]
    wide = np.zeros((height, width * 2, 4), np.uint8)
    wide[:, ::2, 1:] = img  # every other pixel, one byte of padding each
    fortran = np.asfortranarray(img)
    flipped = np.ascontiguousarray(img[::-1, ::-1])
    planar = np.ascontiguousarray(img.transpose(2, 0, 1)).transpose(1, 2, 0)
    return {
        "every-other-pixel": wide[:, ::2, 1:],
        "fortran-order": fortran,
        "flipped-back": flipped[::-1, ::-1],
        "planes": planar,
    }


@pytest.mark.parametrize("call", CALLS, ids=list(CALLS))
def test_strided_views_give_the_bytes_of_a_contiguous_copy(call: str) -> None:
    img = sample("coffee")[17:230, 3:341]  # odd sizes: row padding in the block
    expected = CALLS[call](np.ascontiguousarray(img))
    for name, view in strided_views(img).items():
        assert not view.flags.c_contiguous or name == "flipped-back"
        np.testing.assert_array_equal(CALLS[call](view), expected, err_msg=name)


# Error diffusion and brightness-contrast take a grey image as it is (8 bits, grey
# palette, as the tool reads a grey file; compared with the tool in test_parity).
@pytest.mark.parametrize("call", [c for c in CALLS if c not in ("brightness_contrast", "dither")])
def test_grey_images_are_widened_where_colour_is_needed(call: str) -> None:
    grey = sample("camera")[::3, 1::2]  # a strided grey view
    widened = np.repeat(np.ascontiguousarray(grey)[:, :, None], 3, axis=2)
    np.testing.assert_array_equal(CALLS[call](grey), CALLS[call](widened))


def test_grey_brightness_contrast_is_the_colour_result_of_one_channel() -> None:
    grey = sample("camera")
    widened = np.repeat(grey[:, :, None], 3, axis=2)
    result = rastellox.brightness_contrast(grey, -35, 70)
    assert result.shape == grey.shape
    np.testing.assert_array_equal(result, rastellox.brightness_contrast(widened, -35, 70)[:, :, 1])


def test_results_own_their_memory_and_inputs_are_untouched() -> None:
    img = sample("chelsea").copy()
    before = img.copy()
    results = [rastellox.desaturate(img), rastellox.filter(img, kind="blur"),
               rastellox.convert(img, "cmyk"), *rastellox.split(img), *rastellox.dither(img)]
    np.testing.assert_array_equal(img, before)
    for result in results:
        assert result.flags.owndata or result.base is not None and result.base.flags.owndata
        assert result.flags.c_contiguous and result.flags.writeable
    first = results[0].copy()
    rastellox.desaturate(img)  # a later call must not write into an earlier result
    np.testing.assert_array_equal(results[0], first)


def test_eight_threads_at_once_give_the_serial_results() -> None:
    images = [sample(n)[: 200 + 7 * i] for i, n in
              enumerate(["astronaut", "chelsea", "coffee", "camera"] * 2)]
    work = [(name, img) for img in images for name in CALLS]
    serial = [CALLS[name](img) for name, img in work]
    outputs: List[List[Any]] = [[] for _ in range(8)]
    start = threading.Barrier(8)
    failures: List[BaseException] = []

    def run(index: int) -> None:
        try:
            start.wait()
            for round_ in range(2):
                for k in range(index, len(work), 8) if round_ == 0 else \
                        range(len(work) - 1 - index, -1, -8):
                    name, img = work[k]
                    outputs[index].append((k, CALLS[name](img)))
        except BaseException as error:  # reported below, on the main thread
            failures.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    seen = 0
    for produced in outputs:
        for k, result in produced:
            np.testing.assert_array_equal(result, serial[k])
            seen += 1
    assert seen == 2 * len(work)


def test_status_words_stay_with_their_thread() -> None:
    """The library keeps its status per thread and the package reads it on the
    calling thread right after the call: with 8 threads failing and succeeding at
    once, each sees only its own status."""
    from rastellox import _dib
    from rastellox._library import lib
    barrier = threading.Barrier(8)
    seen: List[Any] = [set() for _ in range(8)]
    img = sample("chelsea")[:60]

    def run(index: int) -> None:
        with _dib.colour_block(img, "test") as block:
            barrier.wait()
            for _ in range(40):
                # A hue shift past 180 degrees is refused by the library (status 4);
                # the package's own checks would refuse it first, so call it directly.
                handle = lib.ColorHueSaturation(block.handle, 999 if index % 2 else 30, 0, 0,
                                                0, 0, 0, None)
                seen[index].add(lib.GetLastColorConvertError())
                if handle:
                    lib.GlobalFree(handle)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert seen == [{0}, {4}] * 4


def test_the_compiled_reordering_copy_is_installed_and_equals_numpys(
        monkeypatch: pytest.MonkeyPatch) -> None:
    """pip compiles the reordering copy beside the module; every width (the
    four-pixel words and the pixels after them) and both row directions give what
    numpy's plane-by-plane copy gives."""
    from rastellox import _dib
    assert _dib._copies is not None, "librxpixels.so was not built at install"
    rng = np.random.default_rng(7)
    for width in range(1, 12):
        source = rng.integers(0, 256, (5, width, 3), dtype=np.uint8)
        for flip in (False, True):
            view = source[::-1] if flip else source
            with_c = np.zeros((5, width + 2, 3), np.uint8)
            _dib._fill_reversed(with_c[::-1, 1:-1], view)
            monkeypatch.setattr(_dib, "_copies", None)
            with_numpy = np.zeros_like(with_c)
            _dib._fill_reversed(with_numpy[::-1, 1:-1], view)
            monkeypatch.undo()
            np.testing.assert_array_equal(with_c, with_numpy)
            np.testing.assert_array_equal(with_c[::-1, 1:-1], view[:, :, ::-1])
