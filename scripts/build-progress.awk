# Reads a build's output and prints only its progress: with the Makefile
# generator the line of each finished target ("[ 42%] Built target pvview"),
# with Ninja a line at every further tenth of the steps.
/^\[ *[0-9]+%\] Built target / {
  print
  fflush()
  next
}
/^\[[0-9]+\/[0-9]+\] / {
  split(substr($1, 2, length($1) - 2), step, "/")
  done = int(100 * step[1] / step[2])
  if (done >= shown + 10 || step[1] == step[2]) {
    shown = done
    printf "[%3d%%] %d of %d steps\n", done, step[1], step[2]
    fflush()
  }
}
