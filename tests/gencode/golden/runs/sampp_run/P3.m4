include(corvane.m4x)dnl
dnl

processor_(cpu,P3,sampp_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0)



thread_(link,g0,P3,P2)
  loadFrom_(P2)
  loop_
  endloop_
  saveUpto_(P2)
endthread_
main_
  spawn_thread_(g0)
  loop_
  endloop_
  wait_endthread_(Semaphore_Thread_g0)
endmain_
endprocessor_
