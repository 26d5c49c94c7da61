include(corvane.m4x)dnl
dnl

processor_(cpu,P2,sampp_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  Semaphore_Thread_g1)



thread_(link,g0,P2,P1)
  loadFrom_(P1,g1)
  loop_
  endloop_
  saveUpto_(P1,g1)
endthread_

thread_(link,g1,P3,P2)
  loadDnto_(P3,g0)
  loop_
  endloop_
  saveFrom_(P3,g0)
endthread_
main_
  spawn_thread_(g0)
  spawn_thread_(g1)
  loop_
  endloop_
  wait_endthread_(Semaphore_Thread_g0)
  wait_endthread_(Semaphore_Thread_g1)
endmain_
endprocessor_
