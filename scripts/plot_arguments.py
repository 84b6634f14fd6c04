"""The plot scripts' arguments, checked as the programs check theirs: a mistake gets one line on
standard error, "SCRIPT: what was wrong", and status 2. Checked before matplotlib loads, which
takes a while (and may be missing)."""
import os
import sys


def plot_arguments(name, usage):
    """The input file, the picture to write and the title, from the command line."""
    def refuse(what):
        sys.stderr.write("%s: %s\n" % (name, what))
        sys.exit(2)

    if len(sys.argv) != 4:
        refuse("takes three arguments (usage: %s)" % usage)
    if not os.path.isfile(sys.argv[1]):
        refuse("no file '%s' to plot" % sys.argv[1])
    return sys.argv[1:]
