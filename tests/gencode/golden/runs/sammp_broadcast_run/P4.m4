include(corvane.m4x)dnl
dnl

processor_(cpu,P4,sammp_broadcast_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0)



thread_(link,l0,P3,P4)
  loadFrom_(P3)
  loop_
  endloop_
  saveUpto_(P3)
endthread_
main_
  spawn_thread_(l0)
  loop_
  endloop_
  wait_endthread_(Semaphore_Thread_l0)
endmain_
endprocessor_
