"""``python3 -m rastellox batch COMMAND [options] --out-dir DIR [--scheduler ADDR | --workers N]
IN...``

Runs one ``rastello`` command over many files as Dask tasks.  The command's
options are the tool's (``--bits 4``, ``--range 300,60``, ``--color 200,120,80``).
Prints one line per file and a summary; exits 0 when every file was written, 3
when any failed, 2 for bad arguments.
"""

from __future__ import annotations

import argparse
import inspect
import sys
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from .batch import COMMANDS, batch, command_named
from .errors import RastelloError


def _integers(text: str) -> Tuple[int, ...]:
    """A comma-separated list of whole numbers, as the tool takes ``1,2,3``."""
    try:
        return tuple(int(part) for part in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected whole numbers separated by commas, "
                                         f"not {text!r}") from None


# The tool's options of each command: flag -> (keyword, type).
_Option = Tuple[str, Callable[[str], Any]]
OPTIONS: Dict[str, Dict[str, _Option]] = {
    "convert": {"to": ("to", str), "from": ("frm", str)},
    "brightness-contrast": {"brightness": ("brightness", int), "contrast": ("contrast", int)},
    "hue-saturation": {"hue": ("hue", int), "saturation": ("saturation", int),
                       "intensity": ("intensity", int), "range": ("range", _integers)},
    "cmyk-levels": {c: (c, int) for c in ("cyan", "magenta", "yellow", "black")},
    "gamma": {c: (c, float) for c in ("gamma", "red", "green", "blue")},
    "desaturate": {},
    "replace-color": {"color": ("color", _integers), "tolerance": ("tolerance", _integers),
                      "hue": ("hue", int), "saturation": ("saturation", int),
                      "intensity": ("intensity", int)},
    "filter": {"kind": ("kind", str), "size": ("size", int),
               "coefficients": ("coefficients", _integers), "divisor": ("divisor", int),
               "grey": ("grey", str), "kernel": ("kernel", str)},
    "dither": {"method": ("method", str), "bits": ("bits", int), "matrix": ("matrix", int)},
}
assert set(OPTIONS) == set(COMMANDS)


def _parser(command: str) -> argparse.ArgumentParser:
    """The argument parser of one batch command, with the tool's options."""
    parser = argparse.ArgumentParser(
        prog=f"python3 -m rastellox batch {command}",
        description=f"Runs `rastello {command}` over many files as Dask tasks; the options "
                    "are the tool's (lists as 1,2,3). What they do, from the function:",
        epilog=inspect.getdoc(COMMANDS[command]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    for flag, (keyword, kind) in OPTIONS[command].items():
        parser.add_argument(f"--{flag}", dest=f"option_{keyword}", type=kind, default=None,
                            metavar=flag.upper())
    parser.add_argument("--out-dir", required=True, help="folder for the results")
    parser.add_argument("--suffix", default="", help="added to each output's stem")
    parser.add_argument("--extension", default=None,
                        help="output extension (default: the input's; .bmp for conversions)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="a Dask scheduler's address, tcp://host:8786")
    where.add_argument("--workers", type=int, help="LocalCluster worker processes")
    parser.add_argument("--quiet", "-q", action="store_true", help="print only failures")
    parser.add_argument("inputs", nargs="+", metavar="IN")
    return parser


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; returns the exit status."""
    args: List[str] = list(sys.argv[1:] if argv is None else argv)
    usage = ("usage: python3 -m rastellox batch COMMAND [options] --out-dir DIR "
             "[--scheduler ADDR | --workers N] IN...\n"
             f"commands: {', '.join(COMMANDS)}\n"
             "python3 -m rastellox batch COMMAND --help lists a command's options")
    if len(args) < 2 or args[0] != "batch":
        print(usage, file=sys.stderr if args[:1] not in (["-h"], ["--help"]) else sys.stdout)
        return 0 if args[:1] in (["-h"], ["--help"]) else 2
    try:
        command = command_named(args[1])
    except RastelloError as error:
        print(f"rastellox: {error}", file=sys.stderr)
        return 2
    parsed = _parser(command).parse_args(args[2:])
    options = {name[len("option_"):]: value for name, value in vars(parsed).items()
               if name.startswith("option_") and value is not None}
    client = None
    if parsed.scheduler:
        from distributed import Client
        client = Client(parsed.scheduler)
    try:
        results = batch(command, parsed.inputs, parsed.out_dir, client=client,
                        suffix=parsed.suffix, extension=parsed.extension,
                        workers=parsed.workers, **options)
    except RastelloError as error:
        print(f"rastellox: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    failed = [r for r in results if not r.ok]
    for result in results:
        if result.ok and not parsed.quiet:
            print(f"wrote {result.output}")
        elif not result.ok:
            print(f"failed {result.input}: {result.error}", file=sys.stderr)
    print(f"{len(results) - len(failed)} written, {len(failed)} failed",
          file=sys.stderr if failed else sys.stdout)
    return 3 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
